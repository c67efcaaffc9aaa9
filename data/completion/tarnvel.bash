# bash completion for tarnvel                              -*- shell-script -*-
#
# Command words, the options of grep and import, help topics, file names
# for import and scoretest, and group names for the commands that take
# group patterns. Group names come from tarnvel-complete beside tarnvel's
# real path: it asks a server that answers within a second and never
# starts one, so a Tab never leaves a server running.

_tarnvel_group_names()
{
    local program helper
    program=$(type -P -- "$1") || return
    program=$(readlink -f -- "$program") || return
    helper=${program%/*}/tarnvel-complete
    [[ -x $helper ]] || return
    "$helper" groups 2>/dev/null
}

# Adds the group names that begin with $2 to COMPREPLY, each behind $3.
_tarnvel_complete_groups()
{
    local name
    while IFS= read -r name; do
        [[ $name == "$2"* ]] && COMPREPLY+=("$3$name")
    done < <(_tarnvel_group_names "$1")
}

_tarnvel()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    local program=${COMP_WORDS[0]}
    COMPREPLY=()

    if ((COMP_CWORD == 1)); then
        COMPREPLY=($(compgen -W 'info groups type export grep locate delete
            scoreview scoretest import help credits --version --help' -- "$cur"))
        return
    fi

    # tarnvel takes its command word in any letter case.
    local word=${COMP_WORDS[1],,}
    local position=$((COMP_CWORD - 1))  # of the word being completed
    case $word in
        help | --help | '?')
            ((position == 1)) && COMPREPLY=($(compgen -W 'all help credits info groups
                locate delete type export import grep scoreview scoretest' -- "$cur"))
            ;;
        groups)
            _tarnvel_complete_groups "$program" "$cur" ""
            ;;
        type | export)
            [[ $cur == -* ]] || _tarnvel_complete_groups "$program" "$cur" ""
            ;;
        scoreview)
            ((position == 1)) && _tarnvel_complete_groups "$program" "$cur" ""
            ;;
        grep)
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W '-i -n -l -h -c -va -ve -s' -- "$cur"))
                return
            fi
            # The first word that is no option is the search pattern; group
            # patterns follow it.
            local i seen=0
            for ((i = 2; i < COMP_CWORD; i++)); do
                [[ ${COMP_WORDS[i]} == -* ]] || ((seen++))
            done
            ((seen > 0)) && _tarnvel_complete_groups "$program" "$cur" ""
            ;;
        import)
            if [[ $cur == -go* ]]; then
                # -go"a,b": group names after the last comma.
                local head=${cur%,*}
                [[ $head == "$cur" ]] && head=-go || head+=,
                local part=${cur#"$head"}
                _tarnvel_complete_groups "$program" "$part" "$head"
                compopt -o nospace 2>/dev/null
            elif [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W '-go -ih -na -fa -t -x -' -- "$cur"))
                [[ ${COMPREPLY[*]} == -go ]] && compopt -o nospace 2>/dev/null
            else
                _tarnvel_files
            fi
            ;;
        scoretest)
            ((position == 1)) && [[ $cur != \<* ]] && _tarnvel_files
            ;;
    esac
}

_tarnvel_files()
{
    if declare -F _filedir >/dev/null; then
        _filedir
    else
        local IFS=$'\n'
        COMPREPLY=($(compgen -f -- "$cur"))
        compopt -o filenames 2>/dev/null
    fi
}

complete -F _tarnvel tarnvel

# ex: filetype=sh
