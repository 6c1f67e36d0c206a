# SPDX-License-Identifier: GPL-3.0-or-later
# bash completion for quillorn-list: its options, the values they take, and
# folders and files for SOURCE and DEST.
_quillorn_list()
{
    local cur prev
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    case $prev in
    -t | --type)
        COMPREPLY=($(compgen -W '0 1 2' -- "$cur"))
        return
        ;;
    --lang)
        COMPREPLY=($(compgen -W 'en fr' -- "$cur"))
        return
        ;;
    --page)
        COMPREPLY=($(compgen -W 'classic modern' -- "$cur"))
        return
        ;;
    --settings)
        compopt -o filenames
        COMPREPLY=($(compgen -f -- "$cur"))
        return
        ;;
    --title | --links | --every | --max-failures | -j | --jobs)
        return
        ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '--type --html --text --title --links --no-links --lang
            --time --no-time --details --no-details --playlist --no-playlist --json
            --no-json --page --force --every --watch --max-failures --settings --jobs --quiet
            --verbose --help --version' -- "$cur"))
        return
    fi
    compopt -o filenames
    COMPREPLY=($(compgen -f -- "$cur"))
}
complete -F _quillorn_list quillorn-list
