#!/usr/bin/env bash
# Sets everything up and runs the main job on a built-in sample agency.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build
exec build/bin/koral demo "$@"
