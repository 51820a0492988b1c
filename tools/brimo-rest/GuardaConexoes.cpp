#include "GuardaConexoes.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {

// Qt accepts in one loop for as long as the listen queue has connections; under a flood
// that loop would never give the event loop back, so it is cut after this many.
constexpr int aceitesPorPassada = 32;
// Deep enough that a real client waits its turn in the queue during a flood instead of
// having its connection dropped and retried a second later.
constexpr int filaDeEscuta = 1024;
// After a refusal the client has this long to read the answer before the close.
constexpr int esperaRecusaMs = 1000;

}

ConexaoGuardada::ConexaoGuardada(GuardaConexoes& guarda)
    : QTcpSocket(&guarda), guarda_(guarda), limite_(guarda.limites().cabecalho, guarda.limites().corpo)
{
    // Connected before the library takes the socket, so this sees each read first.
    connect(this, &QIODevice::readyRead, this, &ConexaoGuardada::antesDaBiblioteca);
    connect(this, &QAbstractSocket::disconnected, this, [this] { guarda_.esquecer(this); });
}

ConexaoGuardada::~ConexaoGuardada()
{
    guarda_.esquecer(this);
}

void ConexaoGuardada::fechar()
{
    fechando_ = true;
    abort();
}

void ConexaoGuardada::recusar(int status, const QString& texto)
{
    chegando_ = false;
    recusada_ = true;
    QObject::disconnect(this, &QIODevice::readyRead, guarda_.parent(), nullptr);
    if (isTransactionStarted())
        commitTransaction();
    skip(bytesAvailable());
    // Written here, as the library has no request to answer with a responder.
    const QByteArray corpo = QJsonDocument(QJsonObject{{"erro", texto}}).toJson(QJsonDocument::Compact);
    write("HTTP/1.1 " + QByteArray::number(status) + (status == 413 ? " Payload Too Large" : " Bad Request")
          + "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: "
          + QByteArray::number(corpo.size()) + "\r\nConnection: close\r\n\r\n" + corpo);
    prazo_ = guarda_.agora() + esperaRecusaMs;
    guarda_.armar();
    std::fprintf(stderr, "brimo-rest: HTTP %d %s\n", status, corpo.constData());
}

void ConexaoGuardada::emResposta()
{
    chegando_ = false;
    respondendo_ = true;
}

void ConexaoGuardada::respondida()
{
    if (recusada_ || fechando_)
        return;
    respondendo_ = false;
    chegando_ = true;
    limite_.recomecar();
    naoLidos_ = 0;
    prazo_ = guarda_.agora() + guarda_.limites().prazoMs;
}

void ConexaoGuardada::disconnectFromHost()
{
    if (naBiblioteca_ && chegando_ && !escreveu_ && !fechando_ && state() == ConnectedState) {
        recusar(400, QStringLiteral("Requisição HTTP inválida"));
        return;
    }
    QTcpSocket::disconnectFromHost();
}

qint64 ConexaoGuardada::writeData(const char* dados, qint64 tamanho)
{
    escreveu_ = true;
    return QTcpSocket::writeData(dados, tamanho);
}

void ConexaoGuardada::antesDaBiblioteca()
{
    naBiblioteca_ = true;
    if (recusada_) {  // refused: what comes after is dropped
        skip(bytesAvailable());
        return;
    }
    if (respondendo_) {  // a request sent before the last one was answered
        if (state() == ConnectedState)
            fechar();
        else
            skip(bytesAvailable());
        return;
    }
    const auto veredito = limite_.receberDe(*this, naoLidos_);
    if (veredito == LimiteRequisicao::Veredito::CabecalhoGrande)
        recusar(400, QStringLiteral("Cabeçalho HTTP grande demais"));
    else if (veredito == LimiteRequisicao::Veredito::CorpoGrande)
        recusar(413, QStringLiteral("Corpo da requisição acima de %1 bytes").arg(guarda_.limites().corpo));
}

void ConexaoGuardada::depoisDaBiblioteca()
{
    naBiblioteca_ = false;
    naoLidos_ = chegando_ ? bytesAvailable() : 0;
}

GuardaConexoes::GuardaConexoes(const Limites& limites, QObject* parent)
    : QTcpServer(parent), limites_(limites), abertas_(this, &GuardaConexoes::varrer)
{
    setListenBacklogSize(filaDeEscuta);
    pendentesPadrao_ = maxPendingConnections();
}

void GuardaConexoes::incomingConnection(qintptr descritor)
{
    if (aceitosNaPassada_++ == 0)
        QMetaObject::invokeMethod(this, &GuardaConexoes::novaPassada, Qt::QueuedConnection);
    if (aceitosNaPassada_ >= aceitesPorPassada)
        setMaxPendingConnections(0);  // Qt stops accepting until novaPassada
    auto* c = new ConexaoGuardada(*this);
    if (!c->setSocketDescriptor(descritor)) {
        delete c;
        return;
    }
    if (qsizetype(abertas_.abertas().size()) >= limites_.maximoConexoes && !abrirEspaco()) {
        // Every open connection is being answered: this one waits for none of them.
        c->fechar();
        c->deleteLater();
        return;
    }
    abertas_.incluir(c, limites_.prazoMs);
    addPendingConnection(c);  // the library takes the socket here and connects its handlers
    connect(c, &QIODevice::readyRead, c, &ConexaoGuardada::depoisDaBiblioteca);
}

void GuardaConexoes::novaPassada()
{
    aceitosNaPassada_ = 0;
    if (maxPendingConnections() == 0) {
        setMaxPendingConnections(pendentesPadrao_);
        resumeAccepting();
    }
}

// Closes the connection whose request has waited longest; false when there is none.
bool GuardaConexoes::abrirEspaco()
{
    for (ConexaoGuardada* c : abertas_.abertas())
        if (c->chegando_) {
            c->fechar();  // 'disconnected' takes it off the list
            return true;
        }
    return false;
}

void GuardaConexoes::varrer()
{
    abertas_.varrer([](ConexaoGuardada* c, qint64 t) {
        if (c->recusada_) {
            // The refusal had its time to be read; a client that reads nothing is cut next.
            c->recusada_ = false;
            c->prazo_ = t + esperaRecusaMs;
            c->disconnectFromHost();
        } else {
            c->fechar();
        }
    });
}
