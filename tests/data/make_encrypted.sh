#!/bin/sh
# Derives the encrypted fixtures from plain.pdf with qpdf (owner password "o",
# user password "u" unless the name says otherwise). --static-id and
# --static-aes-iv make the output reproducible; they are meant for tests.
# Usage: tests/data/make_encrypted.sh   (from anywhere; writes beside itself)
set -eu
cd "$(dirname "$0")"
python3 make_fixtures.py plain.pdf

enc() {
    out=$1
    shift
    qpdf --static-id --static-aes-iv --allow-weak-crypto plain.pdf "$out" --encrypt "$@" --
}

enc r2_rc4_40.pdf u o 40
enc r3_rc4_128.pdf u o 128 --use-aes=n
enc r3_empty_user.pdf "" o 128 --use-aes=n
enc r4_rc4_128.pdf u o 128 --use-aes=n --force-V4
enc r4_aes_128.pdf u o 128 --use-aes=y
enc r4_aes_clear_metadata.pdf u o 128 --use-aes=y --cleartext-metadata
# Cross-reference stream and object streams, plain and encrypted.
qpdf --static-id --object-streams=generate plain.pdf objstm.pdf
qpdf --static-id --static-aes-iv --object-streams=generate plain.pdf r4_aes_objstm.pdf \
    --encrypt u o 128 --use-aes=y --
