/*
 * Wraps the Companytec library's entry points and turns its raw buffers into typed records. Each
 * DllCompanytec method looks up its function by name through biblioteca_ and calls it inside
 * RastroChamadas::rastrear, passing along its arguments. The reading methods hand the library a
 * zeroed stack buffer of the record's size. lerAbast then decodes it at fixed offsets, reading
 * numbers little-endian and texts length-prefixed. guardado turns a decoded fueling into compact
 * JSON and deGuardado turns it back; that JSON is the form in which a fueling waits to be stored.
 */
#include "adapters/companytec/dllcompanytec.h"

#include "base/CodigoPagina.h"
#include "base/Erro.h"
#include "base/RastroChamadas.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <cstring>

namespace {

template <class T>
T ler(const uint8_t* registro, int offset)
{
    // qFromLittleEndian reads from an unaligned address, so any offset works; e.g. ler<qint64>(r,
    // 8) builds the value from bytes 8 to 15, with byte 8 the lowest.
    return qFromLittleEndian<T>(registro + offset);
}

// A length-prefixed 8-bit text, at most 'maximo' characters whatever its length byte says.
QString lerTexto(const uint8_t* registro, int offset, int maximo)
{
    // The length byte is capped, so a bad length never reads past the field: with maximo 2 and a
    // length byte of 9, only 2 characters are taken.
    const int n = std::min<int>(registro[offset], maximo);
    return CodigoPagina::decodificar(QByteArray(reinterpret_cast<const char*>(registro + offset + 1), n));
}

// Offsets of the fields behind st_full, which differ between the two records.
struct Cauda {
    int registro, encerrante, integridade, checksum;
};

CompanytecAbast lerAbast(const uint8_t* r, const Cauda& c)
{
    // The texts sit back to back, each a length byte plus its maximum width. tempo at 32 takes 1 +
    // 8 bytes, so Canal starts at 41, data at 44, hora at 55 and st_full at 61, ending at byte
    // 116.
    CompanytecAbast a;
    a.value = r[0];
    a.total_dinheiro = ler<qint64>(r, 8);
    a.total_litros = ler<double>(r, 16);
    a.PU = ler<qint64>(r, 24);
    a.tempo = lerTexto(r, 32, 8);
    a.Canal = lerTexto(r, 41, 2);
    a.data = lerTexto(r, 44, 10);
    a.hora = lerTexto(r, 55, 5);
    a.st_full = lerTexto(r, 61, 55);
    // Only these four offsets come from the Cauda, so both record layouts share this reader.
    a.registro = ler<qint32>(r, c.registro);
    a.Encerrante = ler<double>(r, c.encerrante);
    a.integridade = r[c.integridade];
    a.checksum = r[c.checksum];
    return a;
}

constexpr int offsetCartao = 170;

// A length-prefixed 8-bit text argument (max 255 characters).
QByteArray textoCurto(const QString& texto)
{
    // Cut to 255 bytes after encoding so the size fits the one length byte; e.g. "0A" goes out as
    // the byte 2 followed by "0A".
    const QByteArray b = CodigoPagina::codificar(texto).left(255);
    return char(b.size()) + b;
}

}  // namespace

CompanytecAbast CompanytecAbast::ler(const uint8_t* registro)
{
    // The plain record's tail: registro at 120, Encerrante at 128, then the two flag bytes at 136
    // and 137.
    return lerAbast(registro, {120, 128, 136, 137});
}

QString CompanytecAbast::rastro() const
{
    return QStringLiteral("Canal=%1 registro=%2 st_full=%3").arg(Canal).arg(registro).arg(st_full);
}

QByteArray CompanytecAbast::guardado(const QString& cartao) const
{
    // 64-bit integers as text: a JSON number holds only 53 bits exactly.
    const QJsonObject o{{"value", value},
                        {"total_dinheiro", QString::number(total_dinheiro)},
                        {"total_litros", total_litros},
                        {"PU", QString::number(PU)},
                        {"tempo", tempo},
                        {"Canal", Canal},
                        {"data", data},
                        {"hora", hora},
                        {"st_full", st_full},
                        {"registro", registro},
                        {"Encerrante", Encerrante},
                        {"integridade", integridade},
                        {"checksum", checksum},
                        {"cartao", cartao}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

CompanytecAbast CompanytecAbast::deGuardado(const QByteArray& dados, QString& cartao)
{
    // Data that is not a JSON object gives an empty object here, so every field reads as absent
    // and the check below raises.
    const QJsonObject o = QJsonDocument::fromJson(dados).object();
    bool ok1 = false, ok2 = false;
    CompanytecAbast a;
    a.total_dinheiro = o.value("total_dinheiro").toString().toLongLong(&ok1);
    a.PU = o.value("PU").toString().toLongLong(&ok2);
    a.Canal = o.value("Canal").toString();
    // Only the amount, the unit price and the nozzle code are required. Elsewhere a missing number
    // reads as 0 and a missing text as empty.
    if (!ok1 || !ok2 || a.Canal.isEmpty())
        throw Erro(QStringLiteral("Abastecimento guardado ilegível: %1").arg(QString::fromUtf8(dados.left(200))));
    a.value = uint8_t(o.value("value").toInt());
    a.total_litros = o.value("total_litros").toDouble();
    a.tempo = o.value("tempo").toString();
    a.data = o.value("data").toString();
    a.hora = o.value("hora").toString();
    a.st_full = o.value("st_full").toString();
    a.registro = o.value("registro").toInt();
    a.Encerrante = o.value("Encerrante").toDouble();
    a.integridade = uint8_t(o.value("integridade").toInt());
    a.checksum = uint8_t(o.value("checksum").toInt());
    cartao = o.value("cartao").toString();
    return a;
}

CompanytecAbastFid CompanytecAbastFid::ler(const uint8_t* registro)
{
    CompanytecAbastFid f;
    f.abast = lerAbast(registro, {152, 160, 168, 169});
    // The maximum of 208 - 170 - 1 = 37 keeps the card text inside the buffer, at bytes 171 to
    // 207.
    f.cartaoFrentista = lerTexto(registro, offsetCartao, Tamanho - offsetCartao - 1);
    return f;
}

QString CompanytecAbastFid::rastro() const
{
    return abast.rastro();   // the attendant's card stays out of sight
}

void CompanytecAbastFid::copiarPara(CompanytecAbast& plano, QString& cartao) const
{
    plano = abast;
    cartao = cartaoFrentista;
}

QString palavraStatus(int codigo, const QString& anterior)
{
    static const char* const palavras[] = {"Livre", "Pronto", "Falha", "Concluiu", "ABASTEC", "Bloqueado", "Espera"};
    // E.g. code 4 gives "ABASTEC", while code 9 returns anterior, the word given to the previous
    // position.
    if (codigo < 0 || codigo >= int(std::size(palavras)))
        return anterior;
    return QString::fromLatin1(palavras[codigo]);
}

bool statusUsavel(int codigo)
{
    // Codes 0 to 6 index the word table of palavraStatus, and 2 is its "Falha".
    return codigo >= 0 && codigo <= 6 && codigo != 2;
}

QString textoResultadoPreco(int codigo)
{
    static const QString textos[] = {QStringLiteral("Erro String"), QStringLiteral("None"),
                                     QStringLiteral("Bico inválido"), QStringLiteral("Caracter modo inválido"),
                                     QStringLiteral("Time out"), QStringLiteral("Erro resposta")};
    // Code 1 ("None") is the one AdaptadorCompanytec takes as success; a code outside 0 to 5 gives
    // an empty text.
    return codigo >= 0 && codigo < int(std::size(textos)) ? textos[codigo] : QString();
}

DllCompanytec::DllCompanytec(QString pasta) : biblioteca_(QStringLiteral("COMPANYTEC"), std::move(pasta)) {}

DllCompanytec::~DllCompanytec() = default;

template <class F>
F DllCompanytec::funcao(const char* nome)
{
    return biblioteca_.funcao<F>(nome);
}

uint8_t DllCompanytec::InicializaSerial(uint8_t porta)
{
    return RastroChamadas::rastrear("InicializaSerial", [&] { return funcao<uint8_t (COMPANYTEC_CHAMADA*)(uint8_t)>("InicializaSerial")(porta); }, porta);
}

uint8_t DllCompanytec::Comunica()
{
    return RastroChamadas::rastrear("Comunica", [&] { return funcao<uint8_t (COMPANYTEC_CHAMADA*)()>("Comunica")(); });
}

int32_t DllCompanytec::FechaSerial()
{
    return RastroChamadas::rastrear("FechaSerial", [&] { return funcao<int32_t (COMPANYTEC_CHAMADA*)()>("FechaSerial")(); });
}

uint8_t DllCompanytec::InicializaSocket(const QString& ip)
{
    const QByteArray texto = CodigoPagina::codificar(ip);
    // The encoded text is built outside the lambda so that its buffer lives through the whole call
    // that receives its pointer.
    return RastroChamadas::rastrear("InicializaSocket", [&] { return funcao<uint8_t (COMPANYTEC_CHAMADA*)(const char*)>("InicializaSocket")(texto.constData()); }, ip);
}

void DllCompanytec::FechaSocket()
{
    RastroChamadas::rastrear("FechaSocket", [&] { funcao<void (COMPANYTEC_CHAMADA*)()>("FechaSocket")(); });
}

uint8_t DllCompanytec::C_SetClock(const QByteArray& modo)
{
    // QByteArray data ends in a null byte, so modo reaches the library as a C string.
    return RastroChamadas::rastrear("C_SetClock", [&] { return funcao<uint8_t (COMPANYTEC_CHAMADA*)(const char*)>("C_SetClock")(modo.constData()); }, modo);
}

uint8_t DllCompanytec::SetPrice(uint8_t bico, double preco, int32_t decimais)
{
    return RastroChamadas::rastrear("SetPrice", [&] { return funcao<uint8_t (COMPANYTEC_CHAMADA*)(uint8_t, double, int32_t)>("SetPrice")(bico, preco, decimais); }, bico, preco, decimais);
}

uint8_t DllCompanytec::AlteraPrecoNivel(const QString& bico, double preco, int32_t decimais, int32_t nivel)
{
    const QByteArray texto = CodigoPagina::codificar(bico);
    return RastroChamadas::rastrear("AlteraPrecoNivel", [&] { return funcao<uint8_t (COMPANYTEC_CHAMADA*)(const char*, double, int32_t, int32_t)>("AlteraPrecoNivel")(
        texto.constData(), preco, decimais, nivel); }, bico, preco, decimais, nivel);
}

QString DllCompanytec::LeEncerrante2(const QByteArray& modo, const QString& bico)
{
    return RastroChamadas::rastrear("LeEncerrante2", [&] {
        // 256 bytes hold the largest reply the length byte allows: the byte itself plus 255
        // characters.
        uint8_t resposta[256] = {};
        const QByteArray nozzle = textoCurto(bico);
        funcao<void (COMPANYTEC_CHAMADA*)(uint8_t*, const char*, const uint8_t*)>("LeEncerrante2")(
            resposta, modo.constData(), reinterpret_cast<const uint8_t*>(nozzle.constData()));
        return lerTexto(resposta, 0, 255);
    }, modo, bico);
}

CompanytecAbast DllCompanytec::LeAbastecimento()
{
    return RastroChamadas::rastrear("LeAbastecimento", [&] {
        // Zeroed first, so any bytes the library does not write read as 0 and as empty texts.
        uint8_t registro[CompanytecAbast::Tamanho] = {};
        funcao<void (COMPANYTEC_CHAMADA*)(uint8_t*)>("LeAbastecimento")(registro);
        return CompanytecAbast::ler(registro);
    });
}

CompanytecAbastFid DllCompanytec::LeAbastecimentoFid2()
{
    return RastroChamadas::rastrear("LeAbastecimentoFid2", [&] {
        uint8_t registro[CompanytecAbastFid::Tamanho] = {};
        funcao<void (COMPANYTEC_CHAMADA*)(uint8_t*)>("LeAbastecimentoFid2")(registro);
        return CompanytecAbastFid::ler(registro);
    });
}

DllCompanytec::Status DllCompanytec::LeStatus()
{
    return RastroChamadas::rastrear("LeStatus", [&] {
        // Value-initialized to zeros and passed as a 48-byte buffer; the adapter reads only its
        // first Posicoes (42) codes.
        Status status{};
        funcao<void (COMPANYTEC_CHAMADA*)(uint8_t*)>("LeStatus")(status.data());
        return status;
    });
}
