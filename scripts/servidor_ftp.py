"""FTP server of the update archive: one read-only account over a folder.

Usage: servidor_ftp.py PASTA USUARIO [PORTA [ENDERECO]]
The password comes in BRIMO_FTP_SENHA; BRIMO_FTP_OCIOSO, seconds, closes idle control
connections sooner. PORTA 0 (the default) takes a free port; ENDERECO defaults to
127.0.0.1. Prints "ftp escutando em ENDERECO:PORTA" once it listens.
Used by the update tests and by scripts/servidor-central.sh.
"""
import logging
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    if len(sys.argv) < 3 or "BRIMO_FTP_SENHA" not in os.environ:
        sys.exit("uso: servidor_ftp.py PASTA USUARIO [PORTA [ENDERECO]] (senha em BRIMO_FTP_SENHA)")
    pasta, usuario = sys.argv[1], sys.argv[2]
    porta = int(sys.argv[3]) if len(sys.argv) > 3 else 0
    endereco = sys.argv[4] if len(sys.argv) > 4 else "127.0.0.1"
    autorizador = DummyAuthorizer()
    autorizador.add_user(usuario, os.environ["BRIMO_FTP_SENHA"], pasta, perm="elr")
    manipulador = FTPHandler
    manipulador.authorizer = autorizador
    manipulador.timeout = int(os.environ.get("BRIMO_FTP_OCIOSO", "300"))
    logging.basicConfig(level=logging.WARNING)
    servidor = FTPServer((endereco, porta), manipulador)
    print("ftp escutando em %s:%d" % (endereco, servidor.socket.getsockname()[1]), flush=True)
    servidor.serve_forever()


if __name__ == "__main__":
    main()
