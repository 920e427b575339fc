# bash completion for isdn-ta-cli                                    -*- shell-script -*-
# Installed as share/bash-completion/completions/isdn-ta-cli (loaded on first use); or
# `source` it. Needs bash alone, not the bash-completion package.
#
#   the command, then per command its options; global options before or after the command
#   --set        a setting's name, followed by "="
#   --file --from --log   file names;   --type   1..4
#   PORT         COM1..COM8, the devices ISDN_TA_COM1..8 name, the links in
#                /dev/serial/by-id, and any path once the word holds a "/"

# Where udev puts the adapters' stable names (the tests point it elsewhere).
_isdn_ta_cli_stable_dir=/dev/serial/by-id

_isdn_ta_cli_settings="country-type spid1 spid2 dial-standby codec call-type
    msn1 sad1 msn2 sad2 msn3 sad3 msn4 sad4"

# Options that take a value in the next word (or after "=").
_isdn_ta_cli_takes_value() {
    case $1 in
        --log | --set | --from | -f | --file | --type | --expect-version) return 0 ;;
    esac
    return 1
}

# The words as the user typed them: bash splits "--set codec=g" and "by-path/pci-0000:00"
# at "=" and ":" (COMP_WORDBREAKS); they are joined back here. Sets _words and _cword.
_isdn_ta_cli_join_words() {
    _words=()
    _cword=0
    local i word glue=0
    for ((i = 0; i <= COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if ((i > 0)) && [[ $word == [=:] || $glue == 1 ]] && [[ ${#_words[@]} -gt 1 ]]; then
            _words[${#_words[@]} - 1]+=$word
        else
            _words+=("$word")
        fi
        [[ $word == [=:] ]] && glue=1 || glue=0
    done
    _cword=$((${#_words[@]} - 1))
}

# COMPREPLY holds whole words; bash replaces only what follows the last "=" or ":" of the
# word, so that part before it is taken off every reply.
_isdn_ta_cli_trim_breaks() {
    local cur=$1 head
    [[ $cur == *[=:]* ]] || return
    head=${cur%"${cur##*[=:]}"}
    local i
    for i in "${!COMPREPLY[@]}"; do COMPREPLY[i]=${COMPREPLY[i]#"$head"}; done
}

_isdn_ta_cli_files() {
    local IFS=$'\n'
    compopt -o filenames 2>/dev/null
    COMPREPLY+=($(compgen -f -- "$1"))
}

_isdn_ta_cli_ports() {
    local cur=$1 candidates=() n var link
    # COMn in any letter case, as the program takes it.
    local upper=${cur^^}
    [[ COM == "$upper"* || $upper == COM[1-8] ]] && cur=$upper
    for n in 1 2 3 4 5 6 7 8; do candidates+=("COM$n"); done
    for n in 1 2 3 4 5 6 7 8; do
        var=ISDN_TA_COM$n
        [[ -n ${!var:-} ]] && candidates+=("${!var}")
    done
    for link in "$_isdn_ta_cli_stable_dir"/*; do
        [[ -e $link || -L $link ]] && candidates+=("$link")
    done
    local candidate
    for candidate in "${candidates[@]}"; do
        [[ $candidate == "$cur"* ]] && COMPREPLY+=("$candidate")
    done
    # Any device path, once the word is one.
    [[ $cur == */* ]] && _isdn_ta_cli_files "$cur"
    # One entry per path.
    if ((${#COMPREPLY[@]} > 1)); then
        local IFS=$'\n'
        COMPREPLY=($(printf '%s\n' "${COMPREPLY[@]}" | sort -u))
    fi
}

# The completions of an option's value.
_isdn_ta_cli_value() {
    local option=$1 cur=$2
    case $option in
        --log | --from | -f | --file) _isdn_ta_cli_files "$cur" ;;
        --type) COMPREPLY=($(compgen -W "1 2 3 4" -- "$cur")) ;;
        --set)
            # NAME= only; the value is the user's.
            if [[ $cur != *=* ]]; then
                COMPREPLY=($(compgen -W "$_isdn_ta_cli_settings" -S = -- "$cur"))
                compopt -o nospace 2>/dev/null
            fi
            ;;
    esac
}

_isdn_ta_cli() {
    local _words _cword
    _isdn_ta_cli_join_words
    local cur=${_words[_cword]}
    COMPREPLY=()

    local commands="ports detect read write upgrade help"
    local global="-j --json -q --quiet -v --verbose --no-progress --log -h --help --version"
    # The command, the option whose value is being typed, and whether "--" ended options.
    local command= i word after_dashes=0 value_of= positional=0
    for ((i = 1; i < _cword; i++)); do
        word=${_words[i]}
        if ((after_dashes)); then
            positional=$((positional + 1))
        elif [[ $word == -- ]]; then
            after_dashes=1
        elif [[ $word == -* ]]; then
            if [[ $word != *=* ]] && _isdn_ta_cli_takes_value "$word"; then
                ((i++))
                ((i == _cword)) && value_of=$word
            fi
        elif [[ -z $command ]]; then
            command=$word
        else
            positional=$((positional + 1))
        fi
    done

    if [[ -n $value_of ]]; then
        _isdn_ta_cli_value "$value_of" "$cur"
    elif ((!after_dashes)) && [[ $cur == --*=* ]]; then
        _isdn_ta_cli_value "${cur%%=*}" "${cur#*=}"
        local i
        for i in "${!COMPREPLY[@]}"; do COMPREPLY[i]=${cur%%=*}=${COMPREPLY[i]}; done
    elif ((!after_dashes)) && [[ $cur == -* ]]; then
        local options=$global
        case $command in
            write) options+=" --set --from --no-verify --dry-run" ;;
            upgrade) options+=" -f --file --type --dry-run --force --expect-version --keep-settings" ;;
        esac
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    elif [[ -z $command ]]; then
        COMPREPLY=($(compgen -W "$commands" -- "$cur"))
    else
        case $command in
            help) ((positional == 0)) && COMPREPLY=($(compgen -W "$commands" -- "$cur")) ;;
            ports) ;;
            detect | read | write | upgrade) _isdn_ta_cli_ports "$cur" ;;
        esac
    fi
    _isdn_ta_cli_trim_breaks "$cur"
}

complete -F _isdn_ta_cli isdn-ta-cli
