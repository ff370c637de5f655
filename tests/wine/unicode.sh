#!/usr/bin/env bash
# kolt-linewise.exe and kolt-admin.exe with Cyrillic wherever Windows hands
# text over — the command line, folder names, the registry editor's files —
# under a Russian system code page (1251: LANG=ru_RU.UTF-8, from a locale
# built here) or a Western one (1252: LANG=C.UTF-8):
#   unicode.sh operator|journal|regedit 1251|1252
# The environment as for end-to-end.sh. Exit 77: no locale to be had.
set -euo pipefail
case_name=${1:?usage: unicode.sh CASE CODEPAGE}
codepage=${2:?usage: unicode.sh CASE CODEPAGE}
: "${KOLT_WIN_BIN:?}" "${KOLT_HOST_BIN:?}" "${WINEPREFIX:?}" "${DISPLAY:?}"
wine=${KOLT_WINE:-/usr/lib/wine/wine64}
export WINEDEBUG=-all WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d;winemenubuilder.exe=d"
[ -n "${KOLT_WIN_DLL_DIRS:-}" ] && export WINEPATH=${KOLT_WIN_DLL_DIRS//:/;}
unset KOLT_TRACE KOLT_JOURNAL
fixtures=$(cd "$(dirname "$0")/.." && pwd)/fixtures
profiles='HKLM\SOFTWARE\Varno\Connections'

work=$(mktemp -d)
pids=()
admin() { "$wine" "$KOLT_WIN_BIN/kolt-admin.exe" "$@"; }
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  admin registry delete "$profiles" >/dev/null 2>&1 || true
  rm -rf "$work" "${journal_folder:-$work}"
}
trap cleanup EXIT

case $codepage in
  1251)
    localedef -i ru_RU -f UTF-8 "$work/ru_RU.UTF-8" >/dev/null 2>&1 ||
      { echo "SKIP: localedef and the ru_RU sources of the locales package"; exit 77; }
    export LOCPATH=$work LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8
    ;;
  1252) export LANG=C.UTF-8 LC_ALL=C.UTF-8 ;;
  *) echo "unknown code page $codepage" >&2; exit 2 ;;
esac

fail() {
  echo "FAIL ($case_name, $codepage): $*" >&2
  for f in "$work"/*.trace; do [ -f "$f" ] && { echo "--- $f" >&2; cat "$f" >&2; }; done
  exit 1
}

wait_for() {  # seconds command...
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

listened() { grep -m1 -o 'listening on 127\.0\.0\.1:[0-9]*' "$1" 2>/dev/null | cut -d: -f2; }
has_listened() { [ -n "$(listened "$1")" ]; }
start_server() {  # name program args...: sets port
  local name=$1 program=$2
  shift 2
  "$KOLT_HOST_BIN/$program" --listen 127.0.0.1:0 "$@" </dev/null >/dev/null 2>"$work/$name.err" &
  pids+=($!)
  wait_for 10 has_listened "$work/$name.err" || fail "$program did not listen"
  port=$(listened "$work/$name.err")
}

profile() {  # operator port secured
  printf '[HKEY_LOCAL_MACHINE\\SOFTWARE\\Varno\\Connections\\%s]\n"IsUsed"=dword:00000001\n"IP"=sz:"127.0.0.1"\n"Port"=dword:%08x\n"SecureMode"=dword:%08x\n"Name"=sz:"%s"\n' \
    "$1" "$2" "$3" "$1"
}
import_profiles() {
  admin registry import - >"$work/import.out" 2>&1 || fail "registry import: $(cat "$work/import.out")"
}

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
has_line() { lines "$1" | grep -cxF -- "$2" >/dev/null; }
wait_line() { wait_for "${3:-60}" has_line "$1" "$2" || fail "$1: no line \"$2\""; }
ended() { ! kill -0 "$1" 2>/dev/null; }
closes_cleanly() {
  local fd="fd_$1" pid="pid_$1" code=0
  printf 'close\n' >&"${!fd}"
  wait_for 30 ended "${!pid}" || fail "$1 did not end"
  wait "${!pid}" || code=$?
  [ "$code" = 0 ] || fail "$1 ended with $code"
}
# A Linux path as Wine's drive Z: names it.
win_path() { printf 'Z:%s' "${1//\//\\}"; }
# A Version 5.00 file as UTF-8, its byte-order mark and CRs dropped.
utf8_of() { iconv -f UTF-16LE -t UTF-8 "$1" | sed '1s/^\xEF\xBB\xBF//' | tr -d '\r'; }

connected="status: Подключен"
admin registry delete "$profiles" >/dev/null 2>&1 || true

case $case_name in
  operator)
    # /O and /P with Cyrillic reach the profile and the access manager:
    # the wide command line, converted by our own table.
    start_server sim pontix-sim --modules 3,5 --live 3:0-1 --password 735291 --log "$work/sim.log"
    station=$port
    printf 'operator Duty1 password=пароль12 rights=18\nstation host=127.0.0.1 port=%s password=735291\n' \
      "$station" >"$work/custor.conf"
    start_server custor custor-sim --config "$work/custor.conf"
    { profile "Дежурный" "$station" 0; profile Duty1 "$port" 1; } | import_profiles
    printf 'пароль12\n' | admin cache write --operator Дежурный >"$work/cache.out" 2>&1 ||
      fail "cache write: $(cat "$work/cache.out")"
    tr -d '\r' <"$work/cache.out" | grep -cx 'cache entry 12 written for Дежурный' >/dev/null ||
      fail "cache write: $(cat "$work/cache.out")"
    start_monitor duty /OДежурный
    wait_line duty "$connected"
    has_line duty "title: Kolt Linewise - Дежурный" || fail "not the profile Дежурный"
    closes_cleanly duty
    start_monitor secured /ODuty1 /Pпароль12
    wait_line secured "$connected"
    grep -q '"accepted":true' "$work/sim.log" || fail "the station's password was not accepted"
    closes_cleanly secured
    ;;
  journal)
    # Files in folders with Cyrillic names: the profiles kolt-admin imports,
    # the journal the monitor makes and kolt-admin reads.
    journal_folder="$WINEPREFIX/drive_c/Журнал смены $$"
    export KOLT_JOURNAL="C:\\Журнал смены $$\\journal.sqlite"
    start_server sim pontix-sim --modules 3 --password 735291
    mkdir "$work/Перенос профилей"
    profile live "$port" 0 >"$work/Перенос профилей/профили.txt"
    admin registry import "$(win_path "$work/Перенос профилей/профили.txt")" \
      >"$work/import.out" 2>&1 || fail "import from a Cyrillic folder: $(cat "$work/import.out")"
    start_monitor m /Olive
    wait_line m "$connected"
    closes_cleanly m
    [ -f "$journal_folder/journal.sqlite" ] ||
      fail "no journal in $journal_folder: $(ls "$WINEPREFIX/drive_c")"
    admin journal export >"$work/journal.csv" 2>"$work/journal.err" ||
      fail "journal export: $(cat "$work/journal.err")"
    [ -s "$work/journal.csv" ] || fail "the journal export printed nothing"
    ;;
  regedit)
    # Round trips through Wine's own reg.exe, both ways, with a file from a
    # Windows registry editor: what kolt-admin shows of the registry stays.
    admin registry import "$(win_path "$fixtures/profiles-regedit5.reg")" \
      >"$work/import.out" 2>&1 || fail "import of the editor's file: $(cat "$work/import.out")"
    admin registry export --format text >"$work/first.txt" || fail "export failed"
    grep -qF '[HKEY_LOCAL_MACHINE\SOFTWARE\Varno\Connections\Дежурный\SecureData\12]' \
      "$work/first.txt" || fail "not the profiles' subtree: $(cat "$work/first.txt")"
    # The view kolt-admin keeps the profiles in.
    view=64
    "$wine" reg query "$profiles" /reg:32 >/dev/null 2>&1 && view=32
    "$wine" reg export "$profiles" "$(win_path "$work")\\wine.reg" /y /reg:$view \
      >/dev/null 2>&1 || fail "reg export failed"
    utf8_of "$work/wine.reg" >"$work/wine.txt"
    sed -n 1p "$work/wine.txt" | grep -cx 'Windows Registry Editor Version 5.00' >/dev/null ||
      fail "reg export wrote no Version 5.00 file"
    grep -q 'Connections\\Дежурный\]$' "$work/wine.txt" ||
      fail "reg export does not show the profile in Cyrillic: $(cat "$work/wine.txt")"
    admin registry delete "$profiles" || fail "delete failed"
    admin registry import "$(win_path "$work")\\wine.reg" >"$work/import.out" 2>&1 ||
      fail "import of reg's file: $(cat "$work/import.out")"
    admin registry export --format text >"$work/second.txt"
    diff "$work/first.txt" "$work/second.txt" >&2 || fail "reg export, then our import, changed it"
    admin registry export >"$work/ours.reg" || fail "export as a registry editor file failed"
    cmp -s -n 2 "$work/ours.reg" <(printf '\xff\xfe') || fail "no byte-order mark"
    admin registry delete "$profiles" || fail "delete failed"
    "$wine" reg import "$(win_path "$work")\\ours.reg" /reg:$view >"$work/reg.out" 2>&1 ||
      fail "reg import of our file: $(cat "$work/reg.out")"
    admin registry export --format text >"$work/third.txt"
    diff "$work/first.txt" "$work/third.txt" >&2 || fail "our export, then reg import, changed it"
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
echo "PASS ($case_name, $codepage)"
