#!/usr/bin/env bash
# The stored language in a silent start: the messages on standard error come
# from the catalog of that language. Every run fails to bind before it sends.
source "$(dirname "$0")/lib.sh"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

BIND_DE="rouzel: Socket konnte nicht gebunden werden. Adresse und Port werden bereits verwendet."
BIND_EN="rouzel: Could not bind socket. Address and port are already in use."
BIND_ES="rouzel: No se pudo enlazar el socket. La dirección y el puerto ya están en uso."

dir=$(make_program_dir lang)

# bind_message LANGUAGE-LINE [env assignments...]: stderr of a silent start whose bind fails.
bind_message() {
    printf '[settings]\n%s\nhost=127.0.0.1\nport=47011\nboundIp=192.0.2.1\n' "$1" >"$dir/settings.ini"
    shift
    set +e
    env "$@" "$dir/rouzel" -silent -mac 00:11:22:33:44:55 2>"$WORK/stderr" >/dev/null
    echo "rc=$?" >"$WORK/rc"
    set -e
    cat "$WORK/stderr"
}

check "de: German" test "$(bind_message language=de)" = "$BIND_DE"
check "de: exit 1" grep -qx 'rc=1' "$WORK/rc"
check "en: English" test "$(bind_message language=en)" = "$BIND_EN"
check "es: Spanish" test "$(bind_message language=es)" = "$BIND_ES"
check "no language key: English, the default" test "$(bind_message '')" = "$BIND_EN"
check "de_AT: the de catalog" test "$(bind_message language=de_AT)" = "$BIND_DE"
check "fr, no catalog: as written, no warning" test "$(bind_message language=fr)" = "$BIND_DE"
check "unsafe code: as written" test "$(bind_message 'language=../locale/en')" = "$BIND_DE"
check "empty language: LANG" test "$(bind_message language= LANG=es_ES.UTF-8)" = "$BIND_ES"
check "empty language without LANG: the locale" \
    test "$(bind_message language= -u LANG LC_ALL=en_GB.UTF-8)" = "$BIND_EN"

printf '[settings]\nlanguage=de\nhost=no-such-host.invalid\n' >"$dir/settings.ini"
set +e
"$dir/rouzel" -silent -mac 00:11:22:33:44:55 2>"$WORK/dns.stderr" >/dev/null
set -e
check "de: socket error form" grep -q '^rouzel: Socket-Fehler # [0-9-]' "$WORK/dns.stderr"
printf '[settings]\nlanguage=en\nhost=no-such-host.invalid\n' >"$dir/settings.ini"
set +e
"$dir/rouzel" -silent -mac 00:11:22:33:44:55 2>"$WORK/dns.stderr" >/dev/null
set -e
check "en: socket error form" grep -q '^rouzel: Socket Error # [0-9-]' "$WORK/dns.stderr"

# A catalog that does not declare UTF-8 is refused with a warning of its own.
mkdir -p "$dir/locale/xx/LC_MESSAGES"
printf 'msgid ""\nmsgstr "Content-Type: text/plain; charset=ISO-8859-1\\n"\n\nmsgid "%s"\nmsgstr "Gr\xfc\xdfe"\n' \
    "$BIND_DE" >"$WORK/latin1.po"
msgfmt -o "$dir/locale/xx/LC_MESSAGES/default.mo" "$WORK/latin1.po"
out=$(bind_message language=xx)
check "not UTF-8: the text as written" test "$(tail -n 1 <<<"$out")" = "$BIND_DE"
check "not UTF-8: one warning naming the catalog" \
    test "$(grep -c 'xx/LC_MESSAGES/default.mo does not declare the character set UTF-8' <<<"$out")" -eq 1
check "not UTF-8: two lines in all" test "$(wc -l <<<"$out")" -eq 2
finish
