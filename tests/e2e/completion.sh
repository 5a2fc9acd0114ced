#!/usr/bin/env bash
# Bash completion: the switches, and after -fav the favourites of the folder
# the program would read (its own with a marker or files, else the user's).
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/../../resources/completion/rouzel"

# complete_words WORD...: the completions for the last word, one a line, sorted.
complete_words() {
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _rouzel
    [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort
}
expect() {  # expect NAME EXPECTED WORD...
    local name=$1 expected=$2 got; shift 2
    got=$(complete_words "$@" | tr '\n' '|')
    [ "$got" = "$expected" ] || echo "  got '$got', expected '$expected'"
    check "$name" test "$got" = "$expected"
}

favourites='; a comment [Not a section]
[Office]
MAC=00:11:22:33:44:55
  [ Home Server ]
MAC=00:11:22:33:44:56
["Lab \u005D 2"]
[office]
'
portable="$WORK/portable"
mkdir -p "$portable" "$WORK/xdg/rouzel" "$WORK/home/.config/rouzel" "$WORK/plain" "$WORK/bin"
touch "$portable/.portable" "$portable/rouzel" "$WORK/plain/rouzel"
chmod +x "$portable/rouzel" "$WORK/plain/rouzel"
printf '%s' "$favourites" >"$portable/Favourites.ini"
printf '[Den]\r\n[Attic]\r\n' >"$WORK/xdg/rouzel/Favourites.ini"
printf '[Cellar]\n' >"$WORK/home/.config/rouzel/Favourites.ini"
ln -s "$portable/rouzel" "$WORK/bin/rouzel"
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/xdg"

expect "switches" '--help|--version|-export|-fav|-format|-group|-h|-host|-import|-interval|-json|-list|-mac|-new-instance|-password|-port|-probe|-repeat|-scan|-shutdown|-silent|-state|-style|-tray|-wait|-with-passwords|' "$portable/rouzel" -
expect "switches by prefix" '-fav|-format|' "$portable/rouzel" -f
expect "no names after -mac" '' "$portable/rouzel" -mac ''
expect "no names after -wait" '' "$portable/rouzel" -wait ''
# A value is never offered a switch; -host and -probe are offered host names.
printf '192.0.2.1 gateway gw\n192.0.2.2 nas\n' >"$WORK/hosts"
for switch in -port --PORT -password --password; do
    expect "nothing after $switch" '' "$portable/rouzel" -mac 00:11:22:33:44:55 "$switch" ''
    expect "no switches after $switch -" '' "$portable/rouzel" -mac 00:11:22:33:44:55 "$switch" -
done
for switch in -host --Host -probe; do
    HOSTFILE="$WORK/hosts" expect "host names after $switch" 'gateway|gw|' "$portable/rouzel" "$switch" g
    HOSTFILE="$WORK/hosts" expect "no switches after $switch" '' "$portable/rouzel" "$switch" -
done
expect "nothing after -probe's address" '' "$portable/rouzel" -probe 192.0.2.1 ''
expect "portable folder: its favourites, decoded and quoted" \
    'Home\ Server|Lab\ \]\ 2|Office|\*|office|' "$portable/rouzel" -fav ''
expect "by prefix" 'Home\ Server|' "$portable/rouzel" -fav H
# Inside an opened quote readline completes after the quote and closes it.
expect "by prefix in single quotes: quoted once" 'Home Server|' "$portable/rouzel" -FAV "'Ho"
expect "by prefix in double quotes: quoted once" 'Home Server|' "$portable/rouzel" -fav '"Ho'
expect "long form --fav" 'Home\ Server|' "$portable/rouzel" --fav H
expect "long forms of the switches" '--fav|--format|' "$portable/rouzel" --f
expect "by prefix with a backslash" 'Home\ Server|' "$portable/rouzel" -fav 'Home\ '
PATH="$WORK/bin:$PATH" expect "program found on PATH, link followed" \
    'Home\ Server|Lab\ \]\ 2|Office|\*|office|' rouzel -fav ''
# Groups: the names of the Groups keys, each once, any case of the key.
printf '[A]\nGroups= lab ,office\n[B]\ngroups=lab,Basement\n' >"$WORK/xdg/rouzel/Favourites.ini"
expect "groups after -group" 'Basement|lab|office|' "$WORK/plain/rouzel" -group ''
expect "groups by prefix" 'lab|' "$WORK/plain/rouzel" --group l
expect "counts after -repeat" '1|10|' "$portable/rouzel" -repeat 1
expect "nothing after -interval" '' "$portable/rouzel" -interval ''
printf '[Den]\r\n[Attic]\r\n' >"$WORK/xdg/rouzel/Favourites.ini"
expect "no marker: the configuration folder" 'Attic|Den|\*|' "$WORK/plain/rouzel" -fav ''
touch "$WORK/plain/settings.ini"
expect "settings.ini beside the program: that folder" '\*|' "$WORK/plain/rouzel" -fav ''
rm "$WORK/plain/settings.ini"
unset XDG_CONFIG_HOME
expect "XDG_CONFIG_HOME unset: ~/.config" 'Cellar|\*|' "$WORK/plain/rouzel" -fav ''
XDG_CONFIG_HOME='' expect "XDG_CONFIG_HOME empty: ~/.config" 'Cellar|\*|' "$WORK/plain/rouzel" -fav ''

# As a user types it: bash's own readline completes each line at TAB, and
# the program (a stand-in that prints its arguments) gets the name once.
printf '%s\n' '[Printer room]' "[It's \"x\" \$HOME]" >"$WORK/plain/Favourites.ini"
touch "$WORK/plain/.portable"
completion="$(cd "$(dirname "$0")/../../resources/completion" && pwd)/rouzel"
cat >"$WORK/bashrc" <<EOF
PS1='$ '
source '$completion'
rouzel() { printf '<%s>\n' "\$@"; }
EOF
typed=("rouzel -fav 'Pr" 'rouzel -fav "Pr' 'rouzel --FAV Pr' "rouzel -fav 'It" 'rouzel -fav "It' 'rouzel -fav It')
{
    sleep 0.5
    for line in "${typed[@]}"; do printf '%s\t\n' "$line"; done
    printf 'exit\n'
    sleep 0.5
} | PATH="$WORK/plain:$PATH" timeout 20 script -qfec "bash --rcfile $WORK/bashrc -i" /dev/null >"$WORK/typed.out" 2>&1 || true
got=$(tr -d '\r' <"$WORK/typed.out" | grep -a '^<' | grep -av '^<-' | tr '\n' '|')
expected="<Printer room>|<Printer room>|<Printer room>|<It's \"x\" \$HOME>|<It's \"x\" \$HOME>|<It's \"x\" \$HOME>|"
[ "$got" = "$expected" ] || { echo "  got '$got', expected '$expected'"; cat -A "$WORK/typed.out"; }
check "TAB in bash: the name once, in and out of quotes" test "$got" = "$expected"
expect "formats after -import's -format" 'csv|' "$portable/rouzel" -import list -format c
expect "formats of -export" 'ethers|' "$portable/rouzel" -export e
finish
