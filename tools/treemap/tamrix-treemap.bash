# SPDX-License-Identifier: MIT
# Bash completion of tamrix-treemap: its long options, read from its --help
# by bash-completion's _longopt, the values of --compression, --sort,
# --colour, --weight, --labels and --legend, and file names.
_tamrix_treemap() {
    local cur prev words cword split
    _init_completion -s || return
    case $prev in
        --compression)
            COMPREPLY=($(compgen -W 'fast default best' -- "$cur"))
            return
            ;;
        --sort)
            COMPREPLY=($(compgen -W 'size name files mtime' -- "$cur"))
            return
            ;;
        --colour)
            COMPREPLY=($(compgen -W 'kind age change' -- "$cur"))
            return
            ;;
        --weight)
            COMPREPLY=($(compgen -W 'disk apparent files' -- "$cur"))
            return
            ;;
        --labels)
            COMPREPLY=($(compgen -W 'all dirs none' -- "$cur"))
            return
            ;;
        --legend)
            if $split; then
                COMPREPLY=($(compgen -W 'text picture none' -- "$cur"))
                return
            fi
            ;;
    esac
    _longopt "$@"
    [[ $cur == -* ]] || return
    # _longopt takes every option the help text names, in its prose too:
    # offer each once, and only as --name= where it takes a value.
    local -A offered=()
    local option
    for option in "${COMPREPLY[@]}"; do offered[$option]=1; done
    COMPREPLY=()
    for option in "${!offered[@]}"; do
        [[ $option != *= && -n ${offered[$option=]-} ]] || COMPREPLY+=("$option")
    done
    if ((${#COMPREPLY[@]} == 1)) && [[ ${COMPREPLY[0]} == *= ]]; then
        compopt -o nospace
    fi
}
complete -F _tamrix_treemap tamrix-treemap
