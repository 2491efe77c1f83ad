#!/bin/sh
# Checks a built shared library the way a packager would.
#   check_library.sh exports LIB NAME...  the dynamic symbols are exactly NAMEs
#   check_library.sh needed LIB           it needs nothing but libc and libm
#   check_library.sh no-fma LIB           no fused multiply-add instruction
#   check_library.sh no-ctors LIB         no code runs when it is loaded
set -eu
mode=$1 lib=$2
shift 2
case $mode in
exports)
    got=$(nm -D --defined-only "$lib" | awk '{print $NF}' | sort)
    want=$(printf '%s\n' "$@" | sort)
    if [ "$got" != "$want" ]; then
        printf 'exported:\n%s\nexpected:\n%s\n' "$got" "$want"
        exit 1
    fi
    ;;
needed)
    needed=$(readelf -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\].*/\1/p')
    echo "NEEDED: $needed"
    for n in $needed; do
        case $n in
        libc.so.* | libm.so.*) ;;
        *) echo "unexpected dependency $n"; exit 1 ;;
        esac
    done
    undefined=$(nm -D --undefined-only "$lib" | awk '{print $NF}' | grep -v -e '@GLIBC' -e '^__cxa_finalize$' | grep -E '^(_Z|__cxa|__gxx|_Unwind)' || true)
    if [ -n "$undefined" ]; then
        printf 'C++ runtime symbols needed:\n%s\n' "$undefined"
        exit 1
    fi
    ;;
no-fma)
    # FMA3 (vfmadd231pd ...), FMA4 (vfmaddpd ...) and the AVX-512 forms.
    hits=$(objdump -d --no-show-raw-insn "$lib" |
        grep -E '[[:space:]]v?fn?m(add|sub|addsub|subadd)[0-9]*[ps][sdh][[:space:]]' || true)
    if [ -n "$hits" ]; then
        printf 'fused multiply-add instructions:\n%s\n' "$hits" | head -20
        exit 1
    fi
    ;;
no-ctors)
    ctors=$(nm "$lib" 2>/dev/null | grep -E '_GLOBAL__sub_I|_GLOBAL__I_' || true)
    if [ -n "$ctors" ]; then
        printf 'static constructors:\n%s\n' "$ctors"
        exit 1
    fi
    if readelf -S "$lib" | grep -q '\.ctors'; then
        echo "has a .ctors section"
        exit 1
    fi
    # One .init_array slot belongs to the C runtime's start-up code; any
    # more would be ours.
    size=$(readelf -S -W "$lib" | awk '{for (i = 1; i < NF; i++) if ($i == ".init_array") print $(i + 4)}')
    slots=$((0x${size:-0} / 8))
    if [ "$slots" -gt 1 ]; then
        echo ".init_array has $slots entries"
        exit 1
    fi
    ;;
*)
    echo "unknown check $mode"
    exit 2
    ;;
esac
echo "$mode: ok"
