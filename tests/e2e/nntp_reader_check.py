#!/usr/bin/python3
"""Reads a quorbeld news service with Python's nntplib, every reader command,
and checks the answers against the stored articles.

    nntp_reader_check.py PORT STORED_DIR

STORED_DIR holds the stored bytes of each article as GROUP/NUMBER (what
`tarnvel type` gives). Prints "ok" and exits 0 when everything matches;
prints what differs and exits 1 otherwise.
"""
import datetime
import os
import re
import sys
import warnings

warnings.simplefilter("ignore", DeprecationWarning)
import nntplib  # noqa: E402  (deprecated in 3.11, still in Debian's python3)

failures = []


def check(what, got, expected):
    if got != expected:
        failures.append(f"{what}: got {got!r}, expected {expected!r}")


def wire_lines(stored):
    """The lines a reader gets for stored bytes: bare LF ends count as CR LF."""
    text = stored.replace(b"\r\n", b"\n")
    if text.endswith(b"\n"):
        text = text[:-1]
    return text.split(b"\n")


def header_value(stored, name):
    header = stored.replace(b"\r\n", b"\n").split(b"\n\n", 1)[0]
    unfolded = re.sub(rb"\n[ \t]", b" ", header)
    for line in unfolded.split(b"\n"):
        key, _, value = line.partition(b":")
        if key.lower() == name.lower().encode():
            return value.strip().decode("utf-8", "surrogateescape")
    return None


def main():
    port = int(sys.argv[1])
    stored_dir = sys.argv[2]
    stored = {}
    for group in sorted(os.listdir(stored_dir)):
        for number in os.listdir(os.path.join(stored_dir, group)):
            with open(os.path.join(stored_dir, group, number), "rb") as f:
                stored[(group, int(number))] = f.read()
    groups = sorted({g for g, _ in stored})

    s = nntplib.NNTP("127.0.0.1", port, readermode=True)
    check("welcome", s.getwelcome()[:4], "200 ")
    caps = s.getcapabilities()
    for cap in ("READER", "OVER", "HDR", "NEWNEWS", "LIST"):
        check(f"capability {cap}", cap in caps, True)
    check("version", caps.get("VERSION"), ["2"])

    _, active = s.list()
    listed = {g.group: (int(g.first), int(g.last)) for g in active}
    for group in groups:
        numbers = sorted(n for g, n in stored if g == group)
        check(f"LIST ACTIVE {group}", listed.get(group), (numbers[0], numbers[-1]))
    _, some = s.list("de.*")
    check("LIST ACTIVE de.*", sorted(g.group for g in some),
          sorted(g for g in listed if g.startswith("de.")))
    _, descriptions = s.descriptions("*")
    check("LIST NEWSGROUPS", sorted(descriptions), sorted(listed))
    check("LIST OVERVIEW.FMT", s._getoverviewfmt(),
          ["subject", "from", "date", "message-id", "references", ":bytes", ":lines"])
    _, headers = s._longcmdstring("LIST HEADERS")
    check("LIST HEADERS", headers, [":", ":bytes", ":lines"])

    for group in groups:
        numbers = sorted(n for g, n in stored if g == group)
        _, count, first, last, name = s.group(group)
        check(f"GROUP {group}", (count, first, last, name),
              (len(numbers), numbers[0], numbers[-1], group))
        _, listgroup = s._longcmdstring(f"LISTGROUP {group}")
        check(f"LISTGROUP {group}", [int(n) for n in listgroup], numbers)
        _, ranged = s._longcmdstring(f"LISTGROUP {group} {numbers[-1]}-")
        check(f"LISTGROUP {group} range", [int(n) for n in ranged], numbers[-1:])

        _, overviews = s.over((first, last))
        check(f"OVER {group} numbers", [n for n, _ in overviews], numbers)
        _, xoverviews = s.xover(first, last)
        check(f"XOVER {group}", xoverviews, overviews)
        for number, fields in overviews:
            article = stored[(group, number)]
            check(f"OVER {group} {number} subject", fields["subject"],
                  header_value(article, "Subject") or "")
            check(f"OVER {group} {number} message-id", fields["message-id"],
                  header_value(article, "Message-ID"))
            check(f"OVER {group} {number} bytes", fields[":bytes"], str(len(article)))

        _, subjects = s.xhdr("Subject", f"{first}-{last}")
        check(f"XHDR {group}", [(int(n), v) for n, v in subjects],
              [(n, header_value(stored[(group, n)], "Subject") or "(none)") for n in numbers])
        _, paths = s._longcmdstring(f"HDR Path {first}-{last}")
        check(f"HDR Path {group}", paths,
              [f"{n} {header_value(stored[(group, n)], 'Path') or ''}" for n in numbers])

        # Walk the group with NEXT, then back with LAST.
        s.stat(first)
        walked = [first]
        while True:
            try:
                _, number, _ = s.next()
            except nntplib.NNTPTemporaryError as error:
                check(f"NEXT past the end of {group}", str(error)[:3], "421")
                break
            walked.append(number)
        check(f"NEXT through {group}", walked, numbers)
        back = [walked[-1]]
        while True:
            try:
                _, number, _ = s.last()
            except nntplib.NNTPTemporaryError as error:
                check(f"LAST before the start of {group}", str(error)[:3], "422")
                break
            back.append(number)
        check(f"LAST through {group}", back, numbers[::-1])

        for number in numbers:
            article = stored[(group, number)]
            mid = header_value(article, "Message-ID")
            _, info = s.article(number)
            check(f"ARTICLE {group} {number}", info.lines, wire_lines(article))
            check(f"ARTICLE {group} {number} id", (info.number, info.message_id), (number, mid))
            _, info = s.article(mid)
            check(f"ARTICLE {mid}", (info.number, info.lines), (0, wire_lines(article)))
            header, _, body = article.replace(b"\r\n", b"\n").partition(b"\n\n")
            _, info = s.head(number)
            check(f"HEAD {group} {number}", info.lines, header.split(b"\n"))
            _, info = s.body(mid)
            check(f"BODY {mid}", info.lines, wire_lines(body) if body else [])
            _, stat_number, stat_mid = s.stat(number)
            check(f"STAT {group} {number}", (stat_number, stat_mid), (number, mid))
            _, over_by_id = s.over(mid)
            check(f"OVER {mid}", over_by_id[0][1]["message-id"], mid)

    try:
        s.article("<no-such-article@nowhere>")
        failures.append("ARTICLE of an unknown Message-ID did not fail")
    except nntplib.NNTPTemporaryError as error:
        check("ARTICLE unknown", str(error)[:3], "430")
    try:
        s.group("no.such.group")
        failures.append("GROUP of an unknown group did not fail")
    except nntplib.NNTPTemporaryError as error:
        check("GROUP unknown", str(error)[:3], "411")

    long_ago = datetime.datetime(2000, 1, 1, tzinfo=datetime.timezone.utc)
    _, new_groups = s.newgroups(long_ago)
    check("NEWGROUPS", sorted(g.group for g in new_groups), sorted(listed))
    _, new_ids = s.newnews("*", long_ago)
    all_ids = {header_value(a, "Message-ID") for a in stored.values()}
    check("NEWNEWS", sorted(set(new_ids)), sorted(all_ids))
    future = datetime.datetime.now(datetime.timezone.utc) + datetime.timedelta(days=1)
    check("NEWNEWS future", s.newnews("*", future)[1], [])

    _, now = s.date()
    check("DATE", abs((now - datetime.datetime.utcnow()).total_seconds()) < 120, True)
    _, help_lines = s.help()
    check("HELP", any("OVER" in line for line in help_lines), True)
    check("QUIT", s.quit()[:3], "205")

    if failures:
        print("\n".join(failures))
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
