#!/usr/bin/env bash
# Sets up the machine, builds the application and starts it (on a display; Xvfb otherwise).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh" release quorin2
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a "$root/build/app/quorin2" "$@"
fi
exec "$root/build/app/quorin2" "$@"
