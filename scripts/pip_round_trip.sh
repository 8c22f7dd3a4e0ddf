#!/usr/bin/env bash
# pip's way in, as a service takes it: `pip install --no-index .` into the
# virtual environment VENV (build isolation on, as pip runs by default, and no
# index: nothing may come from the network), the installed copy checked by
# running ARGS... under that environment's Python, then `pip uninstall`, which
# must leave site-packages as it found it.
#
#   pip_round_trip.sh VENV ARGS...
set -euo pipefail
venv=$1
shift
python=$venv/bin/python
site=$("$python" -c 'import sysconfig; print(sysconfig.get_path("platlib"))')
before=$(cd "$site" && find . | sort)
# Offline, pip's look for a newer pip of its own would only wait.
export PIP_DISABLE_PIP_VERSION_CHECK=1
# A build of its own for each interpreter: pip's build reads JOBS.
env -u PYTHONPATH "$python" -m pip install -q --no-index .
env -u PYTHONPATH "$python" -c "import expression, tolvara, sys; \
  assert all(m.__file__.startswith(sys.prefix) for m in (expression, tolvara)), expression.__file__"
env -u PYTHONPATH "$python" "$@"
env -u PYTHONPATH "$python" -m pip uninstall -q -y expression-engine
after=$(cd "$site" && find . | sort)
if [ "$before" != "$after" ]; then
  diff <(echo "$before") <(echo "$after") || true
  echo "pip uninstall left $site other than it found it"
  exit 1
fi
