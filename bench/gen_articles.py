#!/usr/bin/env python3
"""Makes news articles for the grep bench, written two ways from the same bytes:

  - one rnews batch (CR LF after each count, so the import keeps every
    article byte for byte), for the server's store;
  - a spool directory with one file per article (<group>/<number>), for the
    file-based peers.

Articles have CR LF line ends, a header of the usual fields and a body of
made-up lines; "linux" stands in about one body line in 150 and "kernel", in
mixed letter case, in about one in 100. Both words are kept out of the header
so every tool counts the same lines.
"""
import argparse
import os
import random

WORDS = (
    "the of and to in is that for it as was with be by on not he this are or his from at "
    "which but have an they you were her she there been one all we their has would when if "
    "so no will more can out other some what time up about into only new could them these "
    "may then do first any my now such like our over man me even most made after also did "
    "many before must through back years where much your way well down should because each "
    "just those people how too little state good very make world still own see men work "
    "long get here between both life being under never day same another know while last "
    "might us great old year off come since against go came right used take three server "
    "group article message thread reply patch driver module build compile release version"
).split()

MIXED_KERNEL = ("kernel", "Kernel", "KERNEL", "kErnel")


def body_line(rng):
    words = rng.choices(WORDS, k=rng.randint(6, 13))
    draw = rng.random()
    if draw < 1 / 150:
        words.insert(rng.randrange(len(words) + 1), "linux")
    elif draw < 1 / 150 + 1 / 100:
        words.insert(rng.randrange(len(words) + 1), rng.choice(MIXED_KERNEL))
    return " ".join(words)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--count", type=int, default=100000)
    parser.add_argument("--size", type=int, default=3000, help="about this many bytes each")
    parser.add_argument("--groups", type=int, default=4)
    parser.add_argument("--batch", required=True, help="rnews batch to write")
    parser.add_argument("--spool", required=True, help="spool directory to fill")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()

    rng = random.Random(args.seed)
    # A pool of body lines keeps the generator quick; articles draw from it.
    pool = [body_line(rng) for _ in range(20000)]
    groups = ["bench.group%d" % g for g in range(args.groups)]
    numbers = [0] * len(groups)
    for group in groups:
        os.makedirs(os.path.join(args.spool, group), exist_ok=True)

    total = 0
    with open(args.batch, "wb") as batch:
        for n in range(args.count):
            g = n % len(groups)
            numbers[g] += 1
            header = [
                "Path: bench!not-for-mail",
                "From: user%d@example.org" % rng.randrange(5000),
                "Newsgroups: " + groups[g],
                "Subject: note %d about things" % n,
                "Message-ID: <%d.%d@bench.example>" % (n, args.seed),
                "Date: Mon, 01 Jan 2024 00:00:00 +0000",
                "Organization: Bench",
            ]
            lines = header + [""]
            size = sum(len(line) + 2 for line in lines)
            while size < args.size:
                line = rng.choice(pool)
                lines.append(line)
                size += len(line) + 2
            text = ("\r\n".join(lines) + "\r\n").encode("ascii")
            batch.write(b"#! rnews %d\r\n" % len(text))
            batch.write(text)
            with open(os.path.join(args.spool, groups[g], str(numbers[g])), "wb") as f:
                f.write(text)
            total += len(text)
    print(total)


if __name__ == "__main__":
    main()
