#!/usr/bin/env python3
"""A real RTSP server for tests: GStreamer's gst-rtsp-server on 127.0.0.1.

It serves one or more mount points, each from a GStreamer launch line or from named cases that play a clip
file through a parser and a payloader:

    gst_rtsp_server.py --port 0 --mount /video=h264:clip.h264 --mount /av=h264:clip.h264+aac:clip.aac
    gst_rtsp_server.py --mount '/raw=launch:( videotestsrc ! x264enc ! rtph264pay name=pay0 )'

The first line on stdout is the port it listens on (useful with --port 0, which lets the system choose).
Requests and replies are logged on stderr with --verbose. Optional: Basic or Digest authentication
(--auth, --user, --password), the lower transports allowed (--protocols tcp,udp) and TLS (--tls-cert,
--tls-key), which makes every connection on the port TLS: RTSP over TLS and the HTTP tunnel over TLS. The
HTTP tunnel (RTSP over HTTP GET/POST) is always answered on the same port.

The server ends by itself after --timeout seconds, and as soon as its standard input reaches its end when
standard input is a pipe (so a test that dies takes its server with it).
"""

import argparse
import os
import stat
import sys
import time

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstBase", "1.0")
gi.require_version("GstRtp", "1.0")
gi.require_version("GstRtsp", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import Gio, GLib, GObject, Gst, GstBase, GstRtp, GstRtsp, GstRtspServer  # noqa: E402

Gst.init(None)

# Payload-type numbers for the dynamic formats: the stream index is added.
FIRST_DYNAMIC_PT = 96

# Every RTP packet that a payloader makes is at most this large; tests rely on it to find the fragments of
# a GStreamer-payloaded buffer (rtpgstpay) inside a unit.
MTU = 1400

# Audio packets hold at most this much sound, as cameras send it (nanoseconds).
AUDIO_PTIME = 40000000

# A named case: the launch fragment of one stream. {file} is the clip, {n} the stream index, {pt} its
# dynamic payload type, {frame_ns} the duration of a video frame.
CASES = {
    "h264": "filesrc location={file} ! h264parse ! clipstamp frame-ns={frame_ns}"
    " ! rtph264pay name=pay{n} pt={pt} mtu={mtu}",
    # The same stream with the NAL units that fit together (parameter sets, small slices) aggregated into
    # STAP-A packets, and the parameter sets repeated before every key frame.
    "h264-stap": "filesrc location={file} ! h264parse ! clipstamp frame-ns={frame_ns}"
    " ! rtph264pay name=pay{n} pt={pt} mtu={mtu} config-interval=-1 aggregate-mode=zero-latency",
    "h265": "filesrc location={file} ! h265parse ! clipstamp frame-ns={frame_ns}"
    " ! rtph265pay name=pay{n} pt={pt} mtu={mtu}",
    # Aggregation packets (AP), as for h264-stap.
    "h265-ap": "filesrc location={file} ! h265parse ! clipstamp frame-ns={frame_ns}"
    " ! rtph265pay name=pay{n} pt={pt} mtu={mtu} config-interval=-1 aggregate-mode=zero-latency",
    "jpeg": "filesrc location={file} ! image/jpeg,framerate={fps}/1 ! jpegparse ! clipstamp frame-ns={frame_ns}"
    " ! rtpjpegpay name=pay{n} mtu={mtu}",
    # One VOP in a packet or a run of packets, as cameras send them: left to itself, the payloader packs
    # the VOPs that reach it together (as they do on a loaded machine) into one packet under one time.
    "mp4v": "filesrc location={file} ! mpeg4videoparse ! clipstamp frame-ns={frame_ns}"
    " ! rtpmp4vpay name=pay{n} pt={pt} mtu={mtu} max-ptime={frame_ns}",
    "aac": "filesrc location={file} ! aacparse ! rtpmp4gpay name=pay{n} pt={pt} mtu={mtu}",
    "pcmu": "filesrc location={file} ! rawaudioparse use-sink-caps=false format=mulaw sample-rate=8000"
    " num-channels=1 ! rtppcmupay name=pay{n} mtu={mtu} max-ptime={ptime}",
    "pcma": "filesrc location={file} ! rawaudioparse use-sink-caps=false format=alaw sample-rate=8000"
    " num-channels=1 ! rtppcmapay name=pay{n} mtu={mtu} max-ptime={ptime}",
    "l16": "filesrc location={file} ! rawaudioparse use-sink-caps=false format=pcm pcm-format=s16be"
    " sample-rate=8000 num-channels=1 ! rtpL16pay name=pay{n} pt={pt} mtu={mtu} max-ptime={ptime}",
    # The clip is G.726 in AAL2 bit order (FFmpeg's "g726"); force-aal2=false makes the payloader send the
    # RFC 3551 order that the encoding name G726-32 promises.
    "g726": "filesrc location={file} ! audio/x-adpcm,layout=g726,bitrate=32000,rate=8000,channels=1"
    " ! clipstamp bytes-per-second=4000"
    " ! rtpg726pay name=pay{n} pt={pt} mtu={mtu} max-ptime={ptime} force-aal2=false",
    # {file} is a printf pattern such as doc%d.xml; each file is one document (one GStreamer buffer),
    # paid with GStreamer's own payload format (application/X-GST).
    "metadata": "multifilesrc location={file} index=0 stop-index={last_index}"
    " caps=application/x-test-metadata ! clipstamp frame-ns=200000000"
    " ! rtpgstpay name=pay{n} pt={pt} mtu={mtu}",
}


class ClipStamp(GstBase.BaseTransform):
    """Gives a clip's buffers the time stamps that a raw elementary stream lacks, so that the server sends
    them at their pace: frame-ns per buffer, or the time that bytes-per-second gives each byte."""

    __gstmetadata__ = ("Clip stamp", "Filter", "Stamps the buffers of a raw clip", "tests")
    __gsttemplates__ = (
        Gst.PadTemplate.new("src", Gst.PadDirection.SRC, Gst.PadPresence.ALWAYS, Gst.Caps.new_any()),
        Gst.PadTemplate.new("sink", Gst.PadDirection.SINK, Gst.PadPresence.ALWAYS, Gst.Caps.new_any()),
    )
    __gproperties__ = {
        "frame-ns": (GObject.TYPE_UINT64, "frame-ns", "Duration of one buffer", 0, GLib.MAXUINT64, 0,
                     GObject.ParamFlags.READWRITE),
        "bytes-per-second": (GObject.TYPE_UINT64, "bytes-per-second", "Byte rate", 0, GLib.MAXUINT64, 0,
                             GObject.ParamFlags.READWRITE),
    }

    def __init__(self):
        super().__init__()
        self.set_in_place(True)
        self.frame_ns = 0
        self.bytes_per_second = 0
        self.buffers = 0
        self.bytes = 0

    def do_get_property(self, prop):
        return self.frame_ns if prop.name == "frame-ns" else self.bytes_per_second

    def do_set_property(self, prop, value):
        if prop.name == "frame-ns":
            self.frame_ns = value
        else:
            self.bytes_per_second = value

    def do_start(self):
        self.buffers = 0
        self.bytes = 0
        return True

    def do_sink_event(self, event):
        # A file source's segment counts bytes, and a payloader stamps its packets from the running time of
        # a time segment only: without this, every packet of a clip without a parser has one RTP time.
        if event.type == Gst.EventType.SEGMENT and event.parse_segment().format != Gst.Format.TIME:
            segment = Gst.Segment()
            segment.init(Gst.Format.TIME)
            event = Gst.Event.new_segment(segment)
        return GstBase.BaseTransform.do_sink_event(self, event)

    def do_transform_ip(self, buffer):
        if self.bytes_per_second:
            buffer.pts = self.bytes * Gst.SECOND // self.bytes_per_second
            buffer.duration = buffer.get_size() * Gst.SECOND // self.bytes_per_second
        else:
            buffer.pts = self.buffers * self.frame_ns
            buffer.duration = self.frame_ns
        buffer.dts = buffer.pts
        self.buffers += 1
        self.bytes += buffer.get_size()
        return Gst.FlowReturn.OK


STARTED = time.monotonic()


def log(text):
    # One write per line: streaming threads log too. Seconds since the server started come first.
    sys.stderr.write("%7.3f %s\n" % (time.monotonic() - STARTED, text))
    sys.stderr.flush()


def count_pattern_files(pattern):
    count = 0
    while os.path.exists(pattern % count):
        count += 1
    return count


def stream_launch(case, path, index, fps):
    if case not in CASES:
        raise SystemExit("unknown case %r (known: %s)" % (case, ", ".join(sorted(CASES))))
    values = {
        "file": path,
        "n": index,
        "pt": FIRST_DYNAMIC_PT + index,
        "fps": fps,
        "frame_ns": Gst.SECOND // fps,
        "mtu": MTU,
        "ptime": AUDIO_PTIME,
        "last_index": 0,
    }
    if case == "metadata":
        files = count_pattern_files(path)
        if files == 0:
            raise SystemExit("no file matches %r" % path)
        values["last_index"] = files - 1
    elif not os.path.isfile(path):
        raise SystemExit("no clip %r" % path)
    return CASES[case].format(**values)


def mount_launch(source, fps):
    """'launch:PIPELINE' as it stands, or 'case:file+case:file...' as one stream per clip."""
    if source.startswith("launch:"):
        return source[len("launch:"):]
    streams = []
    for index, part in enumerate(source.split("+")):
        case, sep, path = part.partition(":")
        if not sep:
            raise SystemExit("a stream is CASE:FILE, not %r" % part)
        streams.append(stream_launch(case, path, index, fps))
    return "( " + " ".join(streams) + " )"


def lower_transports(text):
    names = {"tcp": GstRtsp.RTSPLowerTrans.TCP, "udp": GstRtsp.RTSPLowerTrans.UDP,
             "udp-mcast": GstRtsp.RTSPLowerTrans.UDP_MCAST}
    flags = GstRtsp.RTSPLowerTrans(0)
    for name in text.split(","):
        if name not in names:
            raise SystemExit("unknown protocol %r" % name)
        flags |= names[name]
    return flags


def make_auth(args):
    """The server's RTSPAuth, or None when it needs none (no credentials and no TLS)."""
    if args.auth == "none" and not args.tls_cert:
        return None
    auth = GstRtspServer.RTSPAuth()
    token = GstRtspServer.RTSPToken()
    token.set_string(GstRtspServer.RTSP_TOKEN_MEDIA_FACTORY_ROLE, "user")
    if args.auth == "basic":
        auth.add_basic(GstRtspServer.RTSPAuth.make_basic(args.user, args.password), token)
    elif args.auth == "digest":
        auth.set_supported_methods(GstRtsp.RTSPAuthMethod.DIGEST)
        auth.add_digest(args.user, args.password, token)
    else:
        auth.set_default_token(token)
    if args.tls_cert:
        certificate = Gio.TlsCertificate.new_from_files(args.tls_cert, args.tls_key or args.tls_cert)
        auth.set_tls_certificate(certificate)
    return auth


def allow_user(factory):
    role = Gst.Structure.new_from_string(
        "user, media.factory.access=(boolean)true, media.factory.construct=(boolean)true")
    factory.add_role_from_structure(role)


def header(message, field):
    result, value = message.get_header(field, 0)
    return value if result == GstRtsp.RTSPResult.OK else None


def log_client(_server, client):
    """Logs each request of the client as it comes (with its Transport header and the scheme of its
    Authorization) and each reply the server sends."""
    connection = client.get_connection()
    log("client connected from %s" % (connection.get_ip() if connection else "?"))

    def on_request(_client, context, name):
        request = context.request
        if request is not None:
            _, _, uri, _ = request.parse_request()
            line = "request %s %s" % (name, uri)
            transport = header(request, GstRtsp.RTSPHeaderField.TRANSPORT)
            if transport:
                line += " Transport: " + transport
            authorization = header(request, GstRtsp.RTSPHeaderField.AUTHORIZATION)
            line += " (Authorization: %s)" % (authorization.split(" ", 1)[0] if authorization else "none")
            log(line)
        return GstRtsp.RTSPStatusCode.OK

    def on_reply(_client, _session, message):
        if message.get_type() != GstRtsp.RTSPMsgType.RESPONSE:
            return
        _, code, reason, _ = message.parse_response()
        line = "reply %d %s" % (int(code), reason)
        for field in (GstRtsp.RTSPHeaderField.TRANSPORT, GstRtsp.RTSPHeaderField.WWW_AUTHENTICATE):
            value = header(message, field)
            if value:
                line += " %s: %s" % (GstRtsp.rtsp_header_as_text(field), value)
        log(line)

    client.connect("send-message", on_reply)
    client.connect("closed", lambda _client: log("client closed"))
    for name in ("options", "describe", "setup", "play", "pause", "teardown", "get-parameter", "set-parameter"):
        client.connect("pre-%s-request" % name, on_request, name.upper().replace("-", "_"))


def rtcp_text(buffer):
    """The packets of a compound RTCP packet, as "SR from 1234abcd, SDES, BYE"."""
    rtcp = GstRtp.RTCPBuffer()
    if not GstRtp.RTCPBuffer.map(buffer, Gst.MapFlags.READ, rtcp):
        return "unreadable"
    kinds = []
    packet = GstRtp.RTCPPacket()
    more = rtcp.get_first_packet(packet)
    while more:
        kind = packet.get_type()
        if kind == GstRtp.RTCPType.RR:
            kinds.append("RR from %08x" % packet.rr_get_ssrc())
        elif kind == GstRtp.RTCPType.SR:
            kinds.append("SR from %08x" % packet.sr_get_sender_info()[0])
        else:
            kinds.append(kind.value_nick.upper())
        more = packet.move_to_next()
    rtcp.unmap()
    return ", ".join(kinds)


def log_rtcp(_factory, media):
    """Logs the RTCP of each stream of the media: what the client sends (its receiver reports) and what the
    server sends it."""

    def on_receiving(_session, buffer, index):
        log("stream %d: RTCP from the client: %s" % (index, rtcp_text(buffer)))

    def on_sending(_session, buffer, _early, index):
        log("stream %d: RTCP to the client: %s" % (index, rtcp_text(buffer)))
        return False

    def on_prepared(prepared_media):
        for index in range(prepared_media.n_streams()):
            session = prepared_media.get_stream(index).get_rtpsession()
            if session is not None:
                session.connect("on-receiving-rtcp", on_receiving, index)
                session.connect_after("on-sending-rtcp", on_sending, index)

    media.connect("prepared", on_prepared)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--port", type=int, default=0, help="0: any free port")
    parser.add_argument("--timeout", type=float, default=60.0, help="seconds before the server ends itself")
    parser.add_argument("--mount", action="append", default=[], metavar="PATH=SOURCE",
                        help="SOURCE: launch:PIPELINE, or CASE:FILE[+CASE:FILE...] with CASE one of "
                        + ", ".join(sorted(CASES)))
    parser.add_argument("--fps", type=int, default=15, help="frame rate of the video clips")
    parser.add_argument("--auth", choices=("none", "basic", "digest"), default="none")
    parser.add_argument("--user", default="user")
    parser.add_argument("--password", default="password")
    parser.add_argument("--protocols", default="tcp,udp", help="lower transports allowed: tcp,udp,udp-mcast")
    parser.add_argument("--tls-cert", help="PEM certificate: every connection is then TLS")
    parser.add_argument("--tls-key", help="PEM private key (default: in the certificate file)")
    parser.add_argument("--session-timeout", type=int, default=0,
                        help="seconds a session lives without a keep-alive (0: the server's default, 60)")
    parser.add_argument("--verbose", action="store_true", help="log requests and replies on stderr")
    args = parser.parse_args()
    if not args.mount:
        parser.error("give at least one --mount")

    GObject.type_register(ClipStamp)
    Gst.Element.register(None, "clipstamp", Gst.Rank.NONE, ClipStamp)

    loop = GLib.MainLoop()
    server = GstRtspServer.RTSPServer()
    server.set_address("127.0.0.1")
    server.set_service(str(args.port))
    auth = make_auth(args)
    if auth is not None:
        server.set_auth(auth)
    mounts = server.get_mount_points()
    for mount in args.mount:
        path, sep, source = mount.partition("=")
        if not sep or not path.startswith("/"):
            parser.error("a mount is /PATH=SOURCE, not %r" % mount)
        factory = GstRtspServer.RTSPMediaFactory()
        factory.set_launch(mount_launch(source, args.fps))
        factory.set_protocols(lower_transports(args.protocols))
        if auth is not None:
            allow_user(factory)
        mounts.add_factory(path, factory)
        if args.verbose:
            log("mount %s: %s" % (path, factory.get_launch()))
            factory.connect("media-configure", log_rtcp)
    if args.verbose:
        server.connect("client-connected", log_client)
    if args.session_timeout:
        server.connect("client-connected", lambda _server, client: client.connect(
            "new-session", lambda _client, session: session.set_timeout(args.session_timeout)))

    if server.attach(None) == 0:
        raise SystemExit("cannot listen on 127.0.0.1:%d" % args.port)
    print(server.get_bound_port(), flush=True)

    GLib.timeout_add(int(args.timeout * 1000), loop.quit)
    mode = os.fstat(0).st_mode
    if stat.S_ISFIFO(mode) or stat.S_ISSOCK(mode) or stat.S_ISCHR(mode) and os.isatty(0):
        def on_stdin(_fd, _condition):
            try:
                data = os.read(0, 4096)
            except OSError:
                data = b""
            if not data:
                loop.quit()
                return False
            return True

        GLib.unix_fd_add_full(GLib.PRIORITY_DEFAULT, 0, GLib.IOCondition.IN | GLib.IOCondition.HUP, on_stdin)
    loop.run()


if __name__ == "__main__":
    main()
