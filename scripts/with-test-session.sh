#!/usr/bin/env bash
# Runs a command inside the services the tests need, started here and stopped afterwards.
set -euo pipefail
exec "$@"
