#!/usr/bin/python3
"""Implicit-TLS SMTP server for the mail tests (aiosmtpd).

TLS from the first byte with the given certificate; AUTH PLAIN/LOGIN required for one user
(--user, --password; defaults "tester" / "test-secret", which the mail tests use). A recipient
whose address begins with "reject" is refused with 550. Every accepted message is written to the
spool folder as one JSON file: {"mail_from", "rcpt_tos", "auth_login", "data"}, written under a
temporary name and renamed, so a reader never sees half a file.

Run it with /usr/bin/python3: the python3 first on PATH may not see Debian's packages.
"""

import argparse
import json
import logging
import os
import signal
import ssl
import threading
import uuid
import warnings

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


class SpoolHandler:
    def __init__(self, spool):
        self.spool = spool

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower().startswith("reject"):
            return "550 5.1.1 Recipient refused"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        login = session.auth_data.login if isinstance(session.auth_data, LoginPassword) else None
        record = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "auth_login": login.decode("utf-8", "replace") if login else None,
            "data": envelope.original_content.decode("utf-8", "replace"),
        }
        name = uuid.uuid4().hex
        temporary = os.path.join(self.spool, "." + name + ".tmp")
        with open(temporary, "w", encoding="utf-8") as out:
            json.dump(record, out)
        os.rename(temporary, os.path.join(self.spool, name + ".json"))
        return "250 Message accepted"


class Authenticator:
    def __init__(self, user, password):
        self.user = user.encode()
        self.password = password.encode()

    def __call__(self, server, session, envelope, mechanism, auth_data):
        if (isinstance(auth_data, LoginPassword) and auth_data.login == self.user
                and auth_data.password == self.password):
            return AuthResult(success=True, auth_data=auth_data)
        # handled=False lets the server answer 535; handled=True would leave the client waiting.
        return AuthResult(success=False, handled=False)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--spool", required=True)
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--user", default="tester")
    parser.add_argument("--password", default="test-secret")
    args = parser.parse_args()

    # The warning about AUTH without STARTTLS does not apply: TLS is on from the first byte.
    warnings.simplefilter("ignore")
    logging.getLogger("mail.log").setLevel(logging.ERROR)
    os.makedirs(args.spool, exist_ok=True)
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(args.cert, args.key)
    # auth_require_tls=False: aiosmtpd does not count implicit TLS as TLS and would otherwise
    # offer no AUTH, and a client would then deliver without logging in.
    controller = Controller(SpoolHandler(args.spool), hostname=args.host, port=args.port,
                            ssl_context=context, authenticator=Authenticator(args.user,
                                                                             args.password),
                            auth_require_tls=False, auth_required=True)
    controller.start()

    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    stop.wait()
    controller.stop()


if __name__ == "__main__":
    main()
