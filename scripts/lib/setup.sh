# Shared by scripts/test and scripts/demo: installs the Debian packages that the build and the tests need,
# when any is missing. Sourced, not run.

corvane_packages=(
  build-essential cmake ninja-build pkg-config git
  clang clang-format clang-tidy libclang-rt-dev
  libcurl4-openssl-dev libtinyxml-dev libtinyxml2-dev libboost-dev libssl-dev
  libgtest-dev libgmock-dev binutils openssl
  # the HTTPS tunnel checks a camera's certificate against the system's authorities
  ca-certificates
  # test peers: FFmpeg makes and judges clips; GStreamer's RTSP server plays them
  ffmpeg libjpeg-turbo-progs python3 python3-gi python3-gst-1.0 gir1.2-gst-rtsp-server-1.0
  gir1.2-gst-plugins-base-1.0 glib-networking gstreamer1.0-tools
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-plugins-ugly
  gstreamer1.0-libav
)

corvane_missing_packages() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
  done
}

corvane_install_packages() {
  local missing
  missing=$(corvane_missing_packages "$@")
  [ -z "$missing" ] && return 0
  echo "Installing: $(echo $missing | tr '\n' ' ')"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo apt-get update -qq
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
}

corvane_jobs() { nproc 2>/dev/null || echo 4; }
