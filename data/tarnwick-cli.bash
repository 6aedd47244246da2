# bash completion for tarnwick-cli: commands, their options and arguments,
# and the category keys.
#
# The commands come from the list that `tarnwick-cli --help` prints, each
# command's synopsis from the first line of `tarnwick-cli COMMAND --help`
# ("usage: tarnwick-cli download KEY DIR [--match WORD] ..."), the keys and
# sites from `tarnwick-cli categories`, so a new command or option needs
# nothing here. An argument or
# an option's value is completed by its name in the synopsis: KEY by the
# keys, SITE by the sites, DIR by folders, FILE by files; a last argument
# named "NAME..." may be repeated. `download --from FILE` takes its rows
# from FILE in place of KEY.

# Fills COMPREPLY with the words that a value named $1 may take.
_tarnwick_cli_values()
{
    local cli=$1 name=$2 cur=$3
    case $name in
    KEY)
        mapfile -t COMPREPLY < <(compgen -W "$("$cli" categories 2>/dev/null |
            sed -n 's/^{"key":"\([^"]*\)".*/\1/p')" -- "$cur")
        ;;
    SITE)
        mapfile -t COMPREPLY < <(compgen -W "$("$cli" categories 2>/dev/null |
            sed -n 's/.*"site":"\([^"]*\)".*/\1/p' | sort -u)" -- "$cur")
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
}

_tarnwick_cli()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD - 1]}
    local cli=${COMP_WORDS[0]/#\~/$HOME}
    COMPREPLY=()

    # The command: the first word that is no option.
    local i cmd=
    for ((i = 1; i < COMP_CWORD; i++)); do
        if [[ ${COMP_WORDS[i]} != -* ]]; then
            cmd=${COMP_WORDS[i]}
            break
        fi
    done
    if [[ -z $cmd ]]; then
        if [[ $cur == -* ]]; then
            mapfile -t COMPREPLY < <(compgen -W "--help --help-all --version" -- "$cur")
        else
            mapfile -t COMPREPLY < <(compgen -W "$("$cli" --help 2>/dev/null |
                sed -n '/^Commands:$/,/^$/s/^  \([^ ]\+\) .*/\1/p')" -- "$cur")
        fi
        return 0
    fi

    local synopsis
    synopsis=$("$cli" "$cmd" --help 2>/dev/null | sed -n '1s/^usage: tarnwick-cli //p')
    [[ -n $synopsis ]] || return 0

    # The words before the cursor that are not options or their values:
    # the command, then its arguments.
    local -a words=()
    local word from=
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        [[ $word == --from ]] && from=1
        if [[ $word == -* ]]; then
            [[ $synopsis == *"[$word "* ]] && ((i++))
        else
            words+=("$word")
        fi
    done
    # The value of an option, by the name the synopsis gives it.
    if [[ $prev == -* && $synopsis == *"[$prev "* ]]; then
        local value
        value=$(grep -o -m1 -e "\[$prev [^]]*\]" <<<"$synopsis" | head -n1)
        value=${value#"[$prev "}
        _tarnwick_cli_values "$cli" "${value%]}" "$cur"
        return 0
    fi

    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$(grep -o '\[--[^] ]*' <<<"$synopsis" | tr -d '[')" -- "$cur")
        return 0
    fi

    local -a names
    read -ra names <<<"$(sed 's/ \[--[^]]*\]//g' <<<"$synopsis")"
    if [[ -n $from ]]; then
        read -ra names <<<"${names[*]/#KEY/}"
    fi
    local name=${names[${#words[@]}]-}
    # Past the end, a repeated last argument goes on.
    if [[ -z $name && ${names[-1]} == *...* ]]; then
        name=${names[-1]}
    fi
    name=${name#[}
    name=${name%]}
    _tarnwick_cli_values "$cli" "${name%...}" "$cur"
    return 0
}
complete -F _tarnwick_cli tarnwick-cli
