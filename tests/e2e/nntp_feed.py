#!/usr/bin/python3
"""Offers article files to a news server with IHAVE (Python's nntplib) and
prints one line per file: the Message-ID and the answer's code.

    nntp_feed.py PORT FILE...
"""
import re
import sys
import warnings

warnings.simplefilter("ignore", DeprecationWarning)
import nntplib  # noqa: E402


def main():
    s = nntplib.NNTP("127.0.0.1", int(sys.argv[1]))
    for name in sys.argv[2:]:
        with open(name, "rb") as f:
            article = f.read()
        mid = re.search(rb"^Message-ID:\s*(<[^>]*>)", article, re.M | re.I).group(1).decode()
        try:
            code = s.ihave(mid, article)[:3]
        except nntplib.NNTPError as error:
            code = str(error)[:3]
        print(mid, code)
    s.quit()


if __name__ == "__main__":
    main()
