"""FTP server of the update tests: one account over a folder, on a free loopback port.

Usage: servidor_ftp.py PASTA USUARIO   (the password comes in BRIMO_FTP_SENHA;
BRIMO_FTP_OCIOSO, seconds, closes idle control connections sooner)
Prints "ftp escutando em 127.0.0.1:PORTA" once it listens.
"""
import logging
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    pasta, usuario = sys.argv[1], sys.argv[2]
    autorizador = DummyAuthorizer()
    autorizador.add_user(usuario, os.environ["BRIMO_FTP_SENHA"], pasta, perm="elr")
    manipulador = FTPHandler
    manipulador.authorizer = autorizador
    manipulador.timeout = int(os.environ.get("BRIMO_FTP_OCIOSO", "300"))
    logging.basicConfig(level=logging.WARNING)
    servidor = FTPServer(("127.0.0.1", 0), manipulador)
    print("ftp escutando em 127.0.0.1:%d" % servidor.socket.getsockname()[1], flush=True)
    servidor.serve_forever()


if __name__ == "__main__":
    main()
