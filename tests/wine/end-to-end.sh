#!/usr/bin/env bash
# kolt-linewise.exe and kolt-admin.exe end to end under Wine, against the
# Linux pontix-sim and custor-sim on loopback, watched through KOLT_TRACE:
#   end-to-end.sh plain|secured|refused|single|closing|registry|installed
# From the environment: KOLT_WIN_BIN (the folder of the .exe files),
# KOLT_HOST_BIN (the Linux simulators), KOLT_WIN_DLL_DIRS (':'-separated
# folders of the DLLs, when they are not beside the programs), WINEPREFIX and
# DISPLAY (scripts/test sets them up), KOLT_INSTALLER for "installed". Every
# wait is for a condition, bounded.
set -euo pipefail
case_name=${1:?usage: end-to-end.sh CASE}
: "${KOLT_WIN_BIN:?}" "${KOLT_HOST_BIN:?}" "${WINEPREFIX:?}" "${DISPLAY:?}"
wine=${KOLT_WINE:-/usr/lib/wine/wine64}
# No menu entries on the host for what is installed in the prefix.
export WINEDEBUG=-all WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d;winemenubuilder.exe=d"
[ -n "${KOLT_WIN_DLL_DIRS:-}" ] && export WINEPATH=${KOLT_WIN_DLL_DIRS//:/;}
unset KOLT_TRACE

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  admin registry delete 'HKLM\SOFTWARE\Varno\Connections' >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL ($case_name): $*" >&2
  for f in "$work"/*.trace; do [ -f "$f" ] && { echo "--- $f" >&2; cat "$f" >&2; }; done
  exit 1
}

# Waits up to SECONDS for a command to succeed.
wait_for() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    [ $SECONDS -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

admin() { "$wine" "$KOLT_WIN_BIN/kolt-admin.exe" "$@"; }

# The port a program reported on stderr as "listening on 127.0.0.1:PORT".
listened() { grep -o 'listening on 127\.0\.0\.1:[0-9]*' "$1" 2>/dev/null | head -1 | cut -d: -f2; }
has_listened() { [ -n "$(listened "$1")" ]; }

# Each start_ sets port to the port it took.
start_station() {  # name args...
  local name=$1
  shift
  "$KOLT_HOST_BIN/pontix-sim" --listen 127.0.0.1:0 --modules 3,5 --live 3:0-1 \
    --log "$work/$name.log" "$@" </dev/null >/dev/null 2>"$work/$name.err" &
  pids+=($!)
  wait_for 10 has_listened "$work/$name.err" || fail "pontix-sim did not listen"
  port=$(listened "$work/$name.err")
}

start_custor() {  # name config-text
  printf '%s' "$2" >"$work/$1.conf"
  "$KOLT_HOST_BIN/custor-sim" --config "$work/$1.conf" --listen 127.0.0.1:0 \
    </dev/null >/dev/null 2>"$work/$1.err" &
  pids+=($!)
  wait_for 10 has_listened "$work/$1.err" || fail "custor-sim did not listen"
  port=$(listened "$work/$1.err")
}

# A loopback port whose listener never accepts, its one backlog place taken:
# a connection to it stays pending.
start_hole() {
  perl -MSocket -e '
    socket(S, PF_INET, SOCK_STREAM, 0) or die; bind(S, pack_sockaddr_in(0, INADDR_LOOPBACK)) or die;
    listen(S, 0) or die; socket(F, PF_INET, SOCK_STREAM, 0) or die; connect(F, getsockname(S)) or die;
    my ($port) = unpack_sockaddr_in(getsockname(S)); $| = 1; print "$port\n"; sleep 600' \
    </dev/null >"$work/hole.port" &
  pids+=($!)
  wait_for 10 test -s "$work/hole.port" || fail "no never-accepting port"
  port=$(cat "$work/hole.port")
}

profile() {  # operator port secured
  printf '[HKEY_LOCAL_MACHINE\\SOFTWARE\\Varno\\Connections\\%s]\n"IsUsed"=dword:00000001\n"IP"=sz:"127.0.0.1"\n"Port"=dword:%08x\n"SecureMode"=dword:%08x\n"Name"=sz:"%s"\n' \
    "$1" "$2" "$3" "$1"
}

import_profiles() {  # registry text on stdin
  admin registry import - >"$work/import.out" 2>&1 || fail "registry import: $(cat "$work/import.out")"
}

# A monitor, its trace in NAME.trace, its commands through a pipe of its own.
start_monitor() {  # name args...
  local name=$1
  shift
  mkfifo "$work/$name.in"
  KOLT_TRACE=1 "$wine" "$KOLT_WIN_BIN/kolt-linewise.exe" "$@" \
    <"$work/$name.in" 2>"$work/$name.trace" >/dev/null &
  local pid=$!
  pids+=($pid)
  eval "exec {fd_$name}>\"\$work/\$name.in\""
  eval "pid_$name=$pid"
}

lines() { sed -n 's/^kolt-linewise: //p' "$work/$1.trace" | tr -d '\r'; }
has_line() { lines "$1" | grep -qxF -- "$2"; }
count_lines() { lines "$1" | grep -cxF -- "$2" || true; }
wait_line() {  # name line [seconds]
  wait_for "${3:-60}" has_line "$1" "$2" || fail "$1: no line \"$2\""
}
command() { local fd="fd_$1"; printf '%s\n' "$2" >&"${!fd}"; }
# Sets code to the monitor's exit code; fails when it does not end within SECONDS.
ended() { ! kill -0 "$1" 2>/dev/null; }
wait_exit() {  # name [seconds]
  local pid="pid_$1"
  wait_for "${2:-30}" ended "${!pid}" || fail "$1 did not end"
  code=0
  wait "${!pid}" || code=$?
}
closes_cleanly() {
  command "$1" close
  wait_exit "$1" "${2:-30}"
  [ "$code" = 0 ] || fail "$1 ended with $code"
}
station_events() { grep -c "\"event\":\"$2\"" "$work/$1.log" 2>/dev/null || true; }
station_had() { [ "$(station_events "$1" "$2")" -ge 1 ]; }

connected="status: Подключен"
admin registry delete 'HKLM\SOFTWARE\Varno\Connections' >/dev/null 2>&1 || true

case $case_name in
  plain)
    start_station sim --password 735291
    profile live "$port" 0 | import_profiles
    start_monitor m /Olive
    wait_line m "$connected"
    [ "$(lines m | head -1)" = "title: Kolt Linewise - live" ] || fail "the title comes first"
    wait_line m "tab: M.3"
    wait_line m "tab: M.5"
    wait_line m "grid: M.3, 2 streams"
    closes_cleanly m
    ;;
  secured)
    start_station sim --password 424242
    start_custor custor "operator duty password=12345678 rights=18
station host=127.0.0.1 port=$port password=424242
"
    profile duty "$port" 1 | import_profiles
    echo 12345678 | admin cache write --operator duty >"$work/cache.out" 2>&1 ||
      fail "cache write: $(cat "$work/cache.out")"
    admin cache show --operator duty >"$work/show.out" 2>&1 || fail "cache show: $(cat "$work/show.out")"
    start_monitor m /Oduty
    wait_line m "$connected"
    wait_for 10 station_had sim login || fail "no login at the station"
    grep -q '"accepted":true' "$work/sim.log" || fail "the station's password was not accepted"
    closes_cleanly m
    ;;
  refused)
    start_station sim --password 424242
    start_custor custor "operator guest password=87654321 rights=20
station host=127.0.0.1 port=$port password=424242
"
    profile guest "$port" 1 | import_profiles
    start_monitor m /Oguest /P87654321
    wait_line m "status: Ошибка при обращению к Custor'у"
    has_line m "box: Отказ в доступе: У вас нет прав на это действие" || fail "no refusal box"
    closes_cleanly m
    [ "$(station_events sim connect)" = 0 ] || fail "the station was reached without the right"
    ;;
  single)
    start_station sim --password 735291
    { profile plain "$port" 0; profile other "$port" 0; } | import_profiles
    start_monitor first /Oplain
    wait_line first "$connected"
    start_monitor second /Oplain
    wait_exit second 60
    [ "$code" = 0 ] || fail "the second start ended with $code"
    has_line second "another instance: Kolt Linewise - plain" || fail "the second ran a window"
    wait_line first front 10
    start_monitor beside /Oother
    wait_line beside "$connected"
    kill -0 "$pid_first" || fail "the first ended"
    closes_cleanly beside
    closes_cleanly first
    ;;
  closing)
    start_hole
    profile stuck "$port" 0 | import_profiles
    start_monitor m /Ostuck
    wait_line m "status: Подключение..."
    closes_cleanly m 10
    [ "$(lines m | grep '^status: ' | tail -1)" = "status: Подключение..." ] ||
      fail "the link got further than connecting"
    ;;
  registry)
    # Through the real registry: what is exported imports back unchanged,
    # texts outside ASCII and every value type included.
    {
      profile "Ночная смена" 10001 1
      printf '"Extra"=hex:01,ff,00\n"Other"=hex(7):61,00,00\n'
      profile plain 10002 0
    } | import_profiles
    admin registry export --format text 'HKLM\SOFTWARE\Varno\Connections' >"$work/first.txt" ||
      fail "export failed"
    grep -qF '[HKEY_LOCAL_MACHINE\SOFTWARE\Varno\Connections\Ночная смена]' "$work/first.txt" ||
      fail "no profile in the export: $(cat "$work/first.txt")"
    grep -qF '"Other"=hex(7):61,00,00' "$work/first.txt" || fail "a value of another type was lost"
    admin registry delete 'HKLM\SOFTWARE\Varno\Connections' || fail "delete failed"
    admin registry export 'HKLM\SOFTWARE\Varno\Connections' >/dev/null 2>&1 &&
      fail "the key is still there after delete"
    import_profiles <"$work/first.txt"
    admin registry export --format text 'HKLM\SOFTWARE\Varno\Connections' >"$work/second.txt"
    diff "$work/first.txt" "$work/second.txt" >&2 || fail "the round trip changed the registry"
    ;;
  installed)
    # The installer of scripts/package-windows, silently: the program with its
    # DLLs, the Start-menu entry, the uninstaller; the installed program
    # reaches a station; the uninstaller leaves nothing of it behind.
    : "${KOLT_INSTALLER:?the installer, made by scripts/package-windows}"
    [ -f "$KOLT_INSTALLER" ] || fail "no installer $KOLT_INSTALLER: run scripts/package-windows"
    dest="$WINEPREFIX/drive_c/Program Files/Kolt Linewise"
    menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Kolt Linewise"
    uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\KoltLinewise'
    "$wine" "$KOLT_INSTALLER" /S || fail "the installer failed"
    for f in kolt-linewise.exe kolt-admin.exe uninstall.exe Qt6Core.dll Qt6Widgets.dll \
      plugins/platforms/qwindows.dll libstdc++-6.dll libwinpthread-1.dll qt.conf \
      licences/README.txt licences/Qt/LGPL-3.0-only.txt licences/gcc-runtime.txt; do
      [ -f "$dest/$f" ] || fail "not installed: $f"
    done
    [ -f "$menu/Kolt Linewise.lnk" ] || fail "no Start-menu entry: $(ls "$menu" 2>&1)"
    "$wine" reg query "$uninstall_key" /reg:64 >/dev/null 2>&1 || fail "no uninstall entry"
    # The installed programs, with nothing but what is beside them.
    unset WINEPATH
    KOLT_WIN_BIN=$dest
    start_station sim --password 735291
    profile installed "$port" 0 | import_profiles
    start_monitor m /Oinstalled
    wait_line m "$connected"
    wait_line m "grid: M.3, 2 streams"
    closes_cleanly m
    "$wine" "$dest/uninstall.exe" /S || fail "the uninstaller failed"
    gone() { [ ! -e "$1" ]; }
    wait_for 60 gone "$dest" || fail "left behind: $(find "$dest" | head)"
    wait_for 30 gone "$menu" || fail "the Start-menu entry is left"
    "$wine" reg query "$uninstall_key" /reg:64 >/dev/null 2>&1 && fail "the uninstall entry is left"
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
echo "PASS ($case_name)"
