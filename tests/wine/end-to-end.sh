#!/usr/bin/env bash
# kolt-linewise.exe and kolt-admin.exe end to end under Wine, against the
# Linux pontix-sim and custor-sim on loopback, watched through KOLT_TRACE:
#   end-to-end.sh plain|secured|refused|single|closing|registry|view32|standard-user|adopt|manifest|pipe|installed
# From the environment: KOLT_WIN_BIN (the folder of the .exe files),
# KOLT_WINE_HELPER (the tests' tool for key permissions), KOLT_CODEPAGE (the
# system code page that LANG gives Wine, checked when set),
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
  open_keys
  # reg.exe too: the installed case's kolt-admin may be gone, and the built
  # one has no DLL folders there.
  admin registry delete 'HKLM\SOFTWARE\Varno\Connections' >/dev/null 2>&1 ||
    reg32 delete 'HKLM\SOFTWARE\Varno\Connections' /f >/dev/null 2>&1 || true
  reg64 delete 'HKLM\SOFTWARE\Varno\Connections' /f >/dev/null 2>&1 || true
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
# The real reg.exe, in the 32-bit view where a 32-bit tool writes.
reg32() { "$wine" reg "$@" /reg:32; }
# And in the 64-bit view, where the 64-bit build before this one kept them.
reg64() { "$wine" reg "$@" /reg:64; }
winepath_of() { printf 'Z:%s' "${1//\//\\}"; }
connections_key='HKLM\SOFTWARE\Varno\Connections'
# Everybody may read the profiles' keys, nobody may change them: a standard
# user's rights (Wine's own process is an administrator); and back.
read_only_keys() { "$wine" "${KOLT_WINE_HELPER:?}" read-only 'SOFTWARE\Varno\Connections'; }
open_keys() {
  [ -n "${KOLT_WINE_HELPER:-}" ] &&
    "$wine" "$KOLT_WINE_HELPER" open 'SOFTWARE\Varno\Connections' >/dev/null 2>&1 || true
}

# The port a program reported on stderr as "listening on 127.0.0.1:PORT".
listened() { grep -m1 -o 'listening on 127\.0\.0\.1:[0-9]*' "$1" 2>/dev/null | cut -d: -f2; }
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
has_line() { lines "$1" | grep -cxF -- "$2" >/dev/null; }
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
not_saved="box: Менеджер соединений: Изменения в списке соединений не сохранены в реестре: "
has_box() { lines "$1" | grep -c '^box: ' >/dev/null; }
# A profile as reg.exe writes it: reg_profile reg32|reg64 OPERATOR PORT NAME
reg_profile() {
  local reg=$1 key="$connections_key\\$2"
  $reg add "$key" /v IP /t REG_SZ /d 127.0.0.1 /f >/dev/null &&
    $reg add "$key" /v Port /t REG_DWORD /d "$3" /f >/dev/null &&
    $reg add "$key" /v SecureMode /t REG_DWORD /d 0 /f >/dev/null &&
    $reg add "$key" /v Name /t REG_SZ /d "$4" /f >/dev/null &&
    $reg add "$key" /v IsUsed /t REG_DWORD /d 1 /f >/dev/null || fail "$reg add $key"
}
# A DWORD value as reg query prints it: reg_dword reg32|reg64 KEY NAME
reg_dword() { $1 query "$2" /v "$3" | tr -d '\r' | awk -v n="$3" '$1 == n { print $3 }'; }
open_keys
admin registry delete 'HKLM\SOFTWARE\Varno\Connections' >/dev/null 2>&1 ||
  reg32 delete 'HKLM\SOFTWARE\Varno\Connections' /f >/dev/null 2>&1 || true
reg64 delete 'HKLM\SOFTWARE\Varno\Connections' /f >/dev/null 2>&1 || true
if [ -n "${KOLT_CODEPAGE:-}" ]; then
  # A Russian locale of our own when the system has none (the ru_RU sources
  # of the locales package suffice).
  if ! locale -a 2>/dev/null | grep -cix "$(echo "$LANG" | sed 's/UTF-8/utf8/')" >/dev/null; then
    mkdir -p "$work/locales"
    localedef -i "${LANG%%.*}" -f UTF-8 "$work/locales/$LANG" 2>/dev/null && export LOCPATH=$work/locales
  fi
  # What Wine takes from LANG, as the programs see it.
  codepage=$("$wine" "${KOLT_WINE_HELPER:?}" codepage | tr -d '\r')
  [ "$codepage" = "$KOLT_CODEPAGE" ] || fail "the code page is $codepage, not $KOLT_CODEPAGE"
fi

case $case_name in
  plain)
    start_station sim --password 735291
    profile live "$port" 0 | import_profiles
    start_monitor m /Olive
    wait_line m "$connected"
    [ "$(lines m | sed -n 1p)" = "title: Kolt Linewise - live" ] || fail "the title comes first"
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
  view32)
    # A 32-bit tool's profile and password cache, where it keeps them: in the
    # 32-bit view, with names and texts in Cyrillic. The monitor finds and
    # uses them; other programs read our names as we wrote them.
    start_station sim --password 424242
    start_custor custor "operator Дежурный password=12345678 rights=18
station host=127.0.0.1 port=$port password=424242
"
    key="$connections_key\Дежурный"
    reg32 add "$key" /v IP /t REG_SZ /d 127.0.0.1 /f >/dev/null
    reg32 add "$key" /v Port /t REG_DWORD /d "$port" /f >/dev/null
    reg32 add "$key" /v SecureMode /t REG_DWORD /d 1 /f >/dev/null
    reg32 add "$key" /v Name /t REG_SZ /d "Дежурный по станции" /f >/dev/null
    reg32 add "$key" /v IsUsed /t REG_DWORD /d 1 /f >/dev/null
    reg32 add "$connections_key\Ночная смена" /v IP /t REG_SZ /d "узел-1" /f >/dev/null
    # The cache record of this machine, made by kolt-admin for a scratch
    # profile and copied by reg.exe as the old tool would have written it.
    profile scratch 1 1 | import_profiles
    echo 12345678 | admin cache write --operator scratch >/dev/null 2>&1 || fail "cache write"
    record=$(reg32 query "$connections_key\scratch\SecureData\12" /v HashData |
      tr -d '\r' | awk '$1 == "HashData" { print $3 }')
    [ ${#record} = 56 ] || fail "no cache record in the 32-bit view: '$record'"
    admin registry delete "$connections_key\scratch" || fail "delete scratch"
    reg32 add "$key\SecureData\12" /v HashData /t REG_BINARY /d "$record" /f >/dev/null
    "$wine" reg query "$key" /reg:64 >/dev/null 2>&1 && fail "the profile is in the 64-bit view"
    start_monitor m /OДежурный
    wait_line m "$connected"
    wait_line m "title: Kolt Linewise - Дежурный" 1
    has_box m && fail "a box: $(lines m | grep '^box: ')"
    wait_for 10 station_had sim login || fail "no login at the station"
    closes_cleanly m
    # What the monitor saved back, regedit and reg.exe read in Cyrillic.
    reg32 export "$connections_key" "$(winepath_of "$work/export.reg")" /y >/dev/null ||
      fail "reg export"
    iconv -f UTF-16 -t UTF-8 "$work/export.reg" | tr -d '\r' >"$work/export.txt"
    for line in '[HKEY_LOCAL_MACHINE\SOFTWARE\Varno\Connections\Ночная смена]' \
      '[HKEY_LOCAL_MACHINE\SOFTWARE\Varno\Connections\Дежурный]' \
      '"Name"="Дежурный по станции"' '"IP"="узел-1"'; do
      grep -qxF "$line" "$work/export.txt" || fail "reg export lacks $line: $(cat "$work/export.txt")"
    done
    admin registry export --format text "$connections_key" >"$work/ours.txt" || fail "registry export"
    grep -qF '[HKEY_LOCAL_MACHINE\SOFTWARE\Varno\Connections\Ночная смена]' "$work/ours.txt" ||
      fail "kolt-admin lacks the Cyrillic key: $(cat "$work/ours.txt")"
    # A name another tool wrote that has no CP1251 form: passed over, told,
    # and left as it is.
    reg32 add "$connections_key\日本" /v IP /t REG_SZ /d 127.0.0.1 /f >/dev/null
    admin registry export --format text "$connections_key" >"$work/ours.txt" 2>"$work/skipped.err" ||
      fail "registry export: $(cat "$work/skipped.err")"
    grep -qF 'skipped key HKEY_LOCAL_MACHINE\SOFTWARE\Varno\Connections\日本: its name or text has no CP1251 form' \
      "$work/skipped.err" || fail "not told: $(cat "$work/skipped.err")"
    grep -qF '\Дежурный]' "$work/ours.txt" || fail "the rest was not exported"
    start_monitor s /OДежурный
    wait_line s "box: Менеджер соединений: Эти имена в реестре нельзя прочитать в кодировке Windows-1251, они пропущены: HKEY_LOCAL_MACHINE\SOFTWARE\Varno\Connections\日本"
    wait_line s "$connected"
    closes_cleanly s
    reg32 query "$connections_key\日本" /v IP >/dev/null 2>&1 || fail "the foreign key was changed"
    ;;
  standard-user)
    # Keys that may be read but not written: read all the same; a save that
    # the registry refuses is told; kolt-admin's permission lets it through,
    # and is taken back.
    start_station sim --password 735291
    profile live "$port" 0 | import_profiles
    read_only_keys || fail "cannot make the keys read-only"
    reg32 add "$connections_key\live" /v Extra /t REG_SZ /d x /f >/dev/null 2>&1 &&
      fail "the keys are still writable"
    admin registry export --format text "$connections_key" >"$work/export.txt" ||
      fail "export of read-only keys"
    grep -qE '"IP"=(sz:)?"127\.0\.0\.1"' "$work/export.txt" || fail "export: $(cat "$work/export.txt")"
    echo 12345678 | admin cache write --operator live >"$work/cache.out" 2>&1 &&
      fail "a cache entry was written"
    grep -q 'cannot write' "$work/cache.out" || fail "cache write said: $(cat "$work/cache.out")"
    # Nothing changed on screen: nothing to tell.
    start_monitor m /Olive
    wait_line m "$connected"
    closes_cleanly m
    has_box m && fail "a box: $(lines m | grep '^box: ')"
    # The default profile that the program adds to an empty list is a change.
    admin registry delete "$connections_key\live" >/dev/null 2>&1 || true
    open_keys
    admin registry delete "$connections_key" || fail "delete"
    reg32 add "$connections_key" /f >/dev/null || fail "reg add"
    read_only_keys || fail "cannot make the keys read-only"
    start_monitor d /OOperator
    wait_for 60 has_box d || fail "no box"
    lines d | grep -cF "${not_saved}Operator: localhost, порт 10001, Обычное, \"Default connection\" Для изменения профилей нужны права администратора" >/dev/null ||
      fail "the box: $(lines d | grep '^box: ')"
    closes_cleanly d
    # With the permission for the Users group, the same start saves.
    admin registry permit-users || fail "permit-users"
    start_monitor e /OOperator
    wait_line e "status: Подключение..."
    closes_cleanly e
    has_box e && fail "a box: $(lines e | grep '^box: ')"
    admin registry export --format text "$connections_key\Operator" | grep -cF '"Port"=dword:00002711' >/dev/null ||
      fail "the profile was not saved"
    admin registry revoke-users || fail "revoke-users"
    echo 12345678 | admin cache write --operator Operator >/dev/null 2>&1 &&
      fail "still writable after revoke-users"
    ;;
  adopt)
    # What the 64-bit build before this one left in the 64-bit view: carried
    # over by kolt-admin, each profile the 32-bit view lacks, with its cache;
    # a profile already there stays as it is; the 64-bit copy stays.
    admin registry adopt-64bit-view >"$work/none.out" 2>&1 || fail "no 64-bit key: $(cat "$work/none.out")"
    tr -d '\r' <"$work/none.out" | grep -cx 'no profiles in the 64-bit view' >/dev/null ||
      fail "no 64-bit key: $(cat "$work/none.out")"
    start_station sim --password 735291
    reg_profile reg64 Прежний "$port" "Прежний узел"
    record=0c000000$(printf '%048x' 7)
    reg64 add "$connections_key\Прежний\SecureData\12" /v HashData /t REG_BINARY /d "$record" /f \
      >/dev/null || fail "reg add the cache"
    reg_profile reg64 Дежурный 1 "старый"
    reg_profile reg32 Дежурный "$port" "Дежурный по станции"
    admin registry adopt-64bit-view >"$work/adopt.out" 2>"$work/adopt.err" ||
      fail "adopt-64bit-view: $(cat "$work/adopt.out" "$work/adopt.err")"
    tr -d '\r' <"$work/adopt.out" >"$work/adopt.txt"
    for line in 'copied profile Прежний' 'left profile Дежурный: it is already there'; do
      grep -qxF "$line" "$work/adopt.txt" || fail "not said: $line: $(cat "$work/adopt.txt")"
    done
    [ "$(reg_dword reg32 "$connections_key\Прежний" Port)" = "$(printf '0x%x' "$port")" ] ||
      fail "the profile was not copied: $(reg32 query "$connections_key\Прежний" 2>&1)"
    reg32 query "$connections_key\Прежний\SecureData\12" /v HashData | tr -d '\r' |
      grep -ci "$record" >/dev/null || fail "the cache was not copied"
    [ "$(reg_dword reg32 "$connections_key\Дежурный" Port)" = "$(printf '0x%x' "$port")" ] ||
      fail "the profile in the 32-bit view was overwritten"
    reg64 query "$connections_key\Прежний" /v IP >/dev/null 2>&1 || fail "the 64-bit copy is gone"
    start_monitor m /OПрежний
    wait_line m "$connected"
    has_line m "title: Kolt Linewise - Прежний" || fail "not the profile Прежний"
    closes_cleanly m
    # Once more: everything is there; nothing is written, over read-only keys too.
    read_only_keys || fail "cannot make the keys read-only"
    admin registry adopt-64bit-view >"$work/again.out" 2>&1 || fail "again: $(cat "$work/again.out")"
    tr -d '\r' <"$work/again.out" | grep -cxF 'left profile Прежний: it is already there' >/dev/null ||
      fail "again: $(cat "$work/again.out")"
    # A profile the 32-bit view lacks and may not take: told, and a failure.
    reg_profile reg64 Новый "$port" "Новый"
    admin registry adopt-64bit-view >"$work/refused.out" 2>&1 && fail "a refused copy succeeded"
    tr -d '\r' <"$work/refused.out" | grep -cxF 'kolt-admin: profile Новый was not copied' >/dev/null ||
      fail "refused: $(cat "$work/refused.out")"
    reg32 query "$connections_key\Новый" >/dev/null 2>&1 && fail "a part of the refused copy is left"
    ;;
  pipe)
    "$wine" "${KOLT_WINE_INSTANCE_CHECK:?}" >"$work/pipe.out" 2>&1 ||
      fail "$(tr -d '\r' <"$work/pipe.out")"
    tr -d '\r' <"$work/pipe.out" >&2  # what was checked, and what was not
    ;;
  manifest)
    # Both programs carry their manifest: the user's own rights, Windows 10
    # and 11, per-monitor DPI awareness as Qt 6 wants it. (That Wine starts
    # them at all says it parses.)
    for exe in kolt-linewise.exe kolt-admin.exe; do
      "$wine" "$KOLT_WINE_HELPER" manifest "$(winepath_of "$KOLT_WIN_BIN/$exe")" >"$work/$exe.xml" ||
        fail "$exe has no manifest"
      for want in 'level="asInvoker"' '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}' '>PerMonitorV2<' \
        "name=\"Varno.KoltLinewise.${exe%.exe}\""; do
        grep -qF "$want" "$work/$exe.xml" || fail "$exe: no $want in $(cat "$work/$exe.xml")"
      done
    done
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
    # On the machine before: the 64-bit build's profiles in the 64-bit view
    # (one of them stale), the profile a 32-bit tool keeps in the 32-bit view.
    start_station sim --password 735291
    reg_profile reg64 Прежний "$port" "Прежний узел"
    reg_profile reg64 Дежурный 1 "старый"
    reg_profile reg32 Дежурный "$port" "Дежурный по станции"
    built=$KOLT_WIN_BIN
    "$wine" "$KOLT_INSTALLER" /S || fail "the installer failed"
    for f in kolt-linewise.exe kolt-admin.exe uninstall.exe Qt6Core.dll Qt6Widgets.dll \
      plugins/platforms/qwindows.dll libstdc++-6.dll libwinpthread-1.dll qt.conf \
      licences/README.txt licences/Qt/LGPL-3.0-only.txt licences/gcc-runtime.txt; do
      [ -f "$dest/$f" ] || fail "not installed: $f"
    done
    [ -f "$menu/Kolt Linewise.lnk" ] || fail "no Start-menu entry: $(ls "$menu" 2>&1)"
    "$wine" reg query "$uninstall_key" /reg:64 >/dev/null 2>&1 || fail "no uninstall entry"
    # The installer carried the 64-bit view's profile over, and left the one
    # that was there.
    [ "$(reg_dword reg32 "$connections_key\Прежний" Port)" = "$(printf '0x%x' "$port")" ] ||
      fail "the 64-bit view's profile was not carried over"
    [ "$(reg_dword reg32 "$connections_key\Дежурный" Port)" = "$(printf '0x%x' "$port")" ] ||
      fail "the profile in the 32-bit view was overwritten"
    # The installed programs, with nothing but what is beside them, as a
    # standard user: the profiles' keys readable only.
    unset WINEPATH
    KOLT_WIN_BIN=$dest
    read_only_keys || fail "cannot make the keys read-only"
    start_monitor duty /OДежурный
    wait_line duty "$connected"
    has_line duty "title: Kolt Linewise - Дежурный" || fail "not the profile Дежурный"
    closes_cleanly duty
    has_box duty && fail "a box: $(lines duty | grep '^box: ')"
    reg32 export "$connections_key" "$(winepath_of "$work/export.reg")" /y >/dev/null ||
      fail "reg export"
    iconv -f UTF-16 -t UTF-8 "$work/export.reg" | tr -d '\r' >"$work/export.txt"
    for line in '[HKEY_LOCAL_MACHINE\SOFTWARE\Varno\Connections\Дежурный]' \
      '"Name"="Дежурный по станции"'; do
      grep -qxF "$line" "$work/export.txt" || fail "reg export lacks $line: $(cat "$work/export.txt")"
    done
    # A standard user's profile: not saved, and told so.
    profile installed "$port" 0 | admin registry import - >"$work/refused.out" 2>&1 &&
      fail "a read-only key took the profile"
    grep -q 'kolt-admin: ' "$work/refused.out" || fail "the refusal was not told"
    # The installer once more, over the read-only keys: nothing more to carry
    # over, and the Users group's permission lets the profile through.
    "$wine" "$KOLT_INSTALLER" /S || fail "the installer failed over read-only keys"
    profile installed "$port" 0 | import_profiles
    start_monitor m /Oinstalled
    wait_line m "$connected"
    wait_line m "grid: M.3, 2 streams"
    closes_cleanly m
    "$wine" "$dest/uninstall.exe" /S || fail "the uninstaller failed"
    gone() { [ ! -e "$1" ]; }
    wait_for 60 gone "$dest" || fail "left behind: $(find "$dest" | sed -n 1,10p)"
    wait_for 30 gone "$menu" || fail "the Start-menu entry is left"
    KOLT_WIN_BIN=$built
    # reg.exe: the built kolt-admin would not start without its DLL folders.
    reg32 add "$connections_key\after" /f >/dev/null 2>&1 &&
      fail "the uninstaller left the Users group its permission"
    "$wine" reg query "$uninstall_key" /reg:64 >/dev/null 2>&1 && fail "the uninstall entry is left"
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
echo "PASS ($case_name)"
