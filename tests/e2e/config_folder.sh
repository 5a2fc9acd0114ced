#!/usr/bin/env bash
# Where settings.ini and Favourites.ini live: beside the program when its
# folder holds .portable or one of the two files, else the user's
# $XDG_CONFIG_HOME/rouzel/ (~/.config/rouzel/), which only a save creates.
# --help names the folder in use.
source "$(dirname "$0")/lib.sh"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM XDG_CONFIG_HOME
export LANG=C.UTF-8

export HOME="$WORK/home"
mkdir -p "$HOME"
port=47033

# A program folder without the marker.
plain_dir() {
    local dir
    dir=$(make_program_dir "$1")
    rm "$dir/.portable"
    echo "$dir"
}
folder_in_use() {  # folder_in_use DIR [env assignments...]
    local dir=$1; shift
    env "$@" "$dir/rouzel" --help | sed -n 's/^Settings and favourites (settings.ini, Favourites.ini) are in //p'
}

dir=$(make_program_dir marker)
check "marker: beside the program" test "$(folder_in_use "$dir" XDG_CONFIG_HOME="$WORK/xdg")" = "$dir/"

for file in settings.ini Favourites.ini; do
    dir=$(plain_dir "existing-$file")
    : >"$dir/$file"
    check "an existing $file: beside the program" test "$(folder_in_use "$dir" XDG_CONFIG_HOME="$WORK/xdg")" = "$dir/"
done

dir=$(plain_dir neither)
check "neither: \$XDG_CONFIG_HOME/rouzel" test "$(folder_in_use "$dir" XDG_CONFIG_HOME="$WORK/xdg")" = "$WORK/xdg/rouzel/"
check "XDG_CONFIG_HOME unset: ~/.config/rouzel" test "$(folder_in_use "$dir")" = "$HOME/.config/rouzel/"
check "XDG_CONFIG_HOME relative: ignored" test "$(folder_in_use "$dir" XDG_CONFIG_HOME=relative)" = "$HOME/.config/rouzel/"
# ROUZEL_CONFIG picks a folder over the marker and over XDG; a relative one is ignored.
# (A folder of its own: the checks after it want the one without a marker.)
chosen=$(make_program_dir chosen)
check "ROUZEL_CONFIG: over the marker" \
    test "$(folder_in_use "$chosen" ROUZEL_CONFIG="$WORK/profile//" XDG_CONFIG_HOME="$WORK/xdg")" = "$WORK/profile/"
check "ROUZEL_CONFIG relative: ignored" test "$(folder_in_use "$chosen" ROUZEL_CONFIG=profile)" = "$chosen/"
check "HOME unset: the account's home" test "$(folder_in_use "$dir" -u HOME)" = \
    "$(getent passwd "$(id -u)" | cut -d: -f6)/.config/rouzel/"

# Where the program folder cannot be written (as under /usr/bin), the files
# are the user's; asking creates nothing.
chmod a-w "$dir"
check "unwritable program folder: \$XDG_CONFIG_HOME/rouzel" \
    test "$(folder_in_use "$dir" XDG_CONFIG_HOME="$WORK/xdg")" = "$WORK/xdg/rouzel/"
export XDG_CONFIG_HOME="$WORK/xdg"
# (No -mac: with no settings anywhere the host would be the broadcast address.)
run_with_receiver nofiles 1 -silent
check "a start without files: exit 0" test "$rc" -eq 0
check "a start and a read create no folder" test ! -e "$WORK/xdg"
check "nor anything beside the program" test "$(ls -A "$dir" | grep -c ini)" -eq 0

# The silent start reads both files from the user's folder.
mkdir -p "$XDG_CONFIG_HOME/rouzel"
printf '[settings]\nhost=127.0.0.1\nport=%s\n' "$port" >"$XDG_CONFIG_HOME/rouzel/settings.ini"
printf '[Office]\nMAC=00:00:00:00:00:07\nSendOnStart=0\n' >"$XDG_CONFIG_HOME/rouzel/Favourites.ini"
run_with_receiver xdg 1 -silent -fav office
check "silent start from \$XDG_CONFIG_HOME/rouzel: exit 0" test "$rc" -eq 0
check "settings and favourites read from there" test "$(cat "$WORK/xdg.packets")" = "$(packet_hex 00:00:00:00:00:07)"
chmod u+w "$dir"

# The windowed start reads from the same folder.
if [ -e "$BUILD/librouzel_gui.so" ]; then
    cp "$BUILD"/librouzel_gui.so* "$dir/"
    start_receiver 127.0.0.1 "$port" 1 "$WORK/win.out"
    QT_QPA_PLATFORM=offscreen "$dir/rouzel" -fav Office 2>"$WORK/win.err" &
    pid=$!
    wait "$RECEIVER_PID" || true
    check "windowed start from \$XDG_CONFIG_HOME/rouzel" test "$(grep -v ready "$WORK/win.out")" = \
        "$(packet_hex 00:00:00:00:00:07)"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
fi
finish
