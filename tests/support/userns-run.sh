#!/bin/sh
# Runs a suite that makes namespaces of its own: `--net` network namespaces (and veth links between
# them), `--mount` a private mount namespace for its tmpfs sticks. Root runs it as it is. Any other
# user runs it in a user namespace of their own, where they hold the rights to make those. With
# `--net` that user namespace has its own network too (loopback up) and a fresh /run, where
# `ip netns` keeps its files; the suites keep XDG_RUNTIME_DIR in the build folder.
mode=$1
shift
if [ "$(id -u)" = 0 ]; then
    exec "$@"
fi
case "$mode" in
--net)
    exec unshare --user --map-root-user --net --mount --propagation private -- \
        sh -c 'ip link set lo up && mount -t tmpfs -o mode=755 tmpfs /run && exec "$@"' sh "$@"
    ;;
--mount)
    exec unshare --user --map-root-user -- "$@"
    ;;
*)
    echo "userns-run.sh: --net or --mount, then the command" >&2
    exit 2
    ;;
esac
