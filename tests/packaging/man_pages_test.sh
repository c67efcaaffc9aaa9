#!/usr/bin/env bash
# The manual pages render without a warning, agree with what the programs
# say about themselves, and their examples work against a private server.
#   man_pages_test.sh MAN_DIR BIN_DIR SAMPLES_DIR
set -uo pipefail
man_dir=$1 bin=$2 samples=$3
source "$(dirname "$0")/test_lib.sh" man
export LC_ALL=C.UTF-8 MANWIDTH=80

# Renders a page as plain text, as man shows it.
render() { man -l "$1" 2>/dev/null | col -bx; }

for page in "$man_dir/tarnvel.1" "$man_dir/quorbeld.8"; do
    warnings=$(groff -man -ww -z "$page" 2>&1) || fail "groff failed on $page"
    [[ -z $warnings ]] || fail "groff warns on $page: $warnings"
    warnings=$(man --warnings -l "$page" 2>&1 >/dev/null)
    [[ -z $warnings ]] || fail "man warns on $page: $warnings"
    lexgrog "$page" >/dev/null || fail "lexgrog finds no NAME line in $page"
done
tarnvel_page=$(render "$man_dir/tarnvel.1")
quorbeld_page=$(render "$man_dir/quorbeld.8")
# Lines as they stand, blanks around them dropped.
page_lines=$(sed 's/^ *//; s/ *$//' <<<"$tarnvel_page")
has_line() { grep -qxF -- "$1" <<<"$page_lines"; }

# Every usage line of the help is in the synopsis, and every topic has
# its entry.
while IFS= read -r line; do
    line=${line%$'\r'}
    line=$(sed 's/^ *//' <<<"$line")
    has_line "$line" || fail "tarnvel(1) lacks the usage line: $line"
done < <("$bin/tarnvel" help all | grep -E '^(tarnvel |         \| )')
for word in info groups type export grep locate delete scoreview scoretest import help credits \
    --version --help; do
    grep -qE "^       $word( |$)" <<<"$tarnvel_page" || fail "tarnvel(1) has no entry for $word"
done
# The options of grep and import, as the help lists them.
for option in $("$bin/tarnvel" help all | grep -oE '^   #?   (-[a-z]+)' | grep -oE -- '-[a-z]+'); do
    grep -qE -- "^ +${option}( |\"|$)|\[${option}\]" <<<"$tarnvel_page" ||
        fail "tarnvel(1) lacks the option $option"
done
has_line "$("$bin/tarnvel" --version | tr -d '\r')" ||
    grep -qF "$("$bin/tarnvel" --version | tr -d '\r')" <<<"$tarnvel_page" ||
    fail "tarnvel(1) does not give the version line"

# Every option quorbeld --help names is in quorbeld(8), and its usage line.
for option in $("$bin/quorbeld" --help | grep -oE -- '^  --[a-z-]+'); do
    grep -qE -- "^ +$option( |$)" <<<"$quorbeld_page" || fail "quorbeld(8) lacks $option"
done
for topic in "SOCKET ACTIVATION" "THE STORE" "PROTOCOL" "SCORE FILE" "SIGNALS" "FILES" "EXIT STATUS"; do
    grep -qx "$topic" <<<"$quorbeld_page" || fail "quorbeld(8) has no section $topic"
done

# The examples of tarnvel(1) run against a private server, in a directory
# that holds the files they name.
prog=$tmp/prog
mkdir -p "$prog" "$tmp/work/batches"
cp "$bin/tarnvel" "$bin/tarnvel.dat" "$prog/"
printf '[Quorbel.App]\nSocket=%s/q.sock\n' "$tmp" >"$prog/automation.ini"
cd "$tmp/work"
cp "$samples/sample.rnews" feed.rnews
cp "$samples/sample.mbox" mail.mbox
gzip -c feed.rnews >feed.rnews.gz
cp feed.rnews batches/one.rnews
printf 'Newsgroups: alt.test\r\nSubject: spam and linux\r\nFrom: a@example.org\r\n\r\nbody\r\n' >article.txt
start_server "$tmp/store" "$tmp/q.sock"

examples=$(sed -n '/^EXAMPLES$/,/^[A-Z]/p' <<<"$tarnvel_page" | sed -n 's/^ \{8,\}//p' |
    grep -E '^(tarnvel |[a-z]+ .*\| tarnvel )')
[[ $(wc -l <<<"$examples") -ge 10 ]] || fail "too few examples found: $examples"
while IFS= read -r example; do
    output=$(PATH=$prog:$PATH bash -c "$example" 2>&1)
    status=$?
    ((status == 0)) || fail "example exits $status: $example"
    ! grep -qE '^(ERROR|Exception)' <<<"$output" || fail "example reports an error: $example: $output"
done <<<"$examples"
[[ -s everything.rnews ]] || fail "the export example wrote nothing"

finish
