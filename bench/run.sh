#!/usr/bin/env bash
# Runs every benchmark against the sandbox service and prints the table;
# see bench/run.py --help. Builds what is missing first.
exec python3 "$(dirname "$0")/run.py" "$@"
