#!/usr/bin/env bash
# Writes the RTF of each AbiWord document here as AbiWord 3.0.5 writes it
# (abiword --to=rtf); the RTF files are committed, so the tests read what
# AbiWord really wrote. The tests print the documents themselves with
# AbiWord (abiword --to=pdf) to see where AbiWord puts their words.
#   pdf/tests/data/abiword/make-rtf.sh
set -euo pipefail
cd "$(dirname "$0")"
for abw in *.abw; do
  abiword --to=rtf -o "${abw%.abw}.rtf" "$abw"
done
