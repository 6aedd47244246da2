# bash completion for tarnwick-cli: commands, their options and arguments,
# and the category keys.
#
# The commands come from the synopses that `tarnwick-cli --help` lists
# ("download KEY DIR [--match WORD]"), the keys from `tarnwick-cli
# categories`, so a new command or option needs nothing here. An argument
# is completed by its name in the synopsis: KEY by the keys, DIR by folders,
# FILE by files.

_tarnwick_cli()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD - 1]}
    local cli=${COMP_WORDS[0]/#\~/$HOME}
    COMPREPLY=()

    local synopses
    synopses=$("$cli" --help 2>/dev/null |
        sed -n '/^Commands:$/,/^$/s/^  \([^ ]\+\( [^ ]\+\)*\)  .*/\1/p')
    [[ -n $synopses ]] || return 0

    # The words before the cursor that are not options or their values:
    # the command, then its arguments.
    local -a words=()
    local i word
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [[ $word == -* ]]; then
            [[ $synopses == *"[$word "* ]] && ((i++))
        else
            words+=("$word")
        fi
    done
    # The value of an option is free text.
    [[ $prev == -* && $synopses == *"[$prev "* ]] && return 0

    if ((${#words[@]} == 0)); then
        if [[ $cur == -* ]]; then
            mapfile -t COMPREPLY < <(compgen -W "--help --help-all --version" -- "$cur")
        else
            mapfile -t COMPREPLY < <(compgen -W "$(sed 's/ .*//' <<<"$synopses")" -- "$cur")
        fi
        return 0
    fi

    local synopsis
    synopsis=$(grep -m1 -e "^${words[0]}\$" -e "^${words[0]} " <<<"$synopses") || return 0
    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$(grep -o '\[--[^] ]*' <<<"$synopsis" | tr -d '[')" -- "$cur")
        return 0
    fi

    local -a names
    read -ra names <<<"$(sed 's/ \[--[^]]*\]//g' <<<"$synopsis")"
    local name=${names[${#words[@]}]-}
    name=${name#[}
    name=${name%]}
    case $name in
    KEY)
        mapfile -t COMPREPLY < <(compgen -W "$("$cli" categories 2>/dev/null |
            sed -n 's/^{"key":"\([^"]*\)".*/\1/p')" -- "$cur")
        ;;
    DIR)
        compopt -o filenames
        mapfile -t COMPREPLY < <(compgen -d -- "$cur")
        ;;
    FILE)
        compopt -o filenames
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        ;;
    esac
    return 0
}
complete -F _tarnwick_cli tarnwick-cli
