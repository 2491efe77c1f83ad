# SPDX-License-Identifier: MIT
# Bash completion of tamrix-treemap: its long options, read from its --help
# by bash-completion's _longopt, and file names.
complete -F _longopt tamrix-treemap
