#include "simulator/hiro/ServidorHiro.h"

#include <QJsonArray>
#include <QRegularExpression>

#include "adapters/hiro/DataOle.h"

#include <cmath>

namespace simulador {

namespace {

// SemResposta and Recusado share the value 1, so a refused argument and a silent concentrator look
// alike to the caller.
constexpr int32_t Comunicando = 2;
constexpr int32_t SemResposta = 1;
// The default result of the clock and price calls once their scenario queues are empty.
constexpr int32_t Executado = 115;
constexpr int32_t Recusado = 1;   // an argument the concentrator does not take

// Two decimals with a comma separator: 1234.5 becomes "1234,50".
QString textoNumero(double v)
{
    return QString::number(v, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
}

// A missing key gives an empty queue, and entries that are not integers become 0.
std::deque<int32_t> codigos(const QJsonValue& v)
{
    std::deque<int32_t> r;
    for (const QJsonValue c : v.toArray())
        r.push_back(c.toInt());
    return r;
}

// Looks up the name by int(Tipo) for error texts, so the entries follow the order of the Tipo
// values.
const char* nomeTipo(int tipo)
{
    static const char* nomes[] = {"ComunicacaoDelphi", "IAbastecimento", "IBico", "ICartao"};
    return nomes[tipo];
}

}  // namespace

// Reads the scenario's "hiro" object once, when the handle server is first made for this
// concentrator. Missing keys leave queues empty, and casasPreco defaults to 3.
ServidorHiro::ServidorHiro(Concentrador& c) : c_(c)
{
    const QJsonObject h = c.cenario().value("hiro").toObject();
    testes_ = codigos(h.value("testarComunicacao"));
    relogios_ = codigos(h.value("relogio"));
    precos_ = codigos(h.value("precoBico"));
    precosNivel_ = codigos(h.value("precoBicoNivel"));
    // A null entry queues a call that answers no nozzle object.
    for (const QJsonValue v : h.value("encerrantes").toArray())
        encerrantes_.push_back(v.isNull() ? std::nullopt : std::optional<QString>(v.toString()));
    for (const QJsonValue v : h.value("status").toArray())
        status_.append(v.toInt());
    // Maps a call or member name to the 1-based call number on which it raises.
    const QJsonObject falhas = h.value("falhaNaChamada").toObject();
    for (auto it = falhas.begin(); it != falhas.end(); ++it)
        falhaNaChamada_[it.key()] = it.value().toInt();
    casasPreco_ = h.value("casasPreco").toInt(3);
}

// Raises for an unknown or freed handle and for a handle of another type, before the caller does
// anything else.
ServidorHiro::Objeto& ServidorHiro::objeto(HiroObjeto h, Tipo tipo)
{
    const auto it = objetos_.find(h);
    if (it == objetos_.end())
        throw ErroHiro(QStringLiteral("Objeto %1 inexistente ou já liberado").arg(h).toStdString());
    if (it->second.tipo != tipo)
        throw ErroHiro(QStringLiteral("Objeto %1 não é um %2").arg(h).arg(QLatin1String(nomeTipo(int(tipo)))).toStdString());
    return it->second;
}

// Pre-increments ultimo_, so novo never reuses a number it handed out, even after liberar.
HiroObjeto ServidorHiro::novo(Objeto o)
{
    objetos_.emplace(++ultimo_, std::move(o));
    return ultimo_;
}

// Counts every call by name, including ones that then raise. With falhaNaChamada
// {"TestarComunicacao": 2}, only the second call raises. Falha::Excecao raises every time, and
// Retorno is handed back so the caller answers its failure value.
bool ServidorHiro::falhar(const QString& funcao)
{
    const int n = ++chamadas_[funcao];
    const auto it = falhaNaChamada_.find(funcao);
    const Falha f = c_.falha(funcao);
    if ((it != falhaNaChamada_.end() && it->second == n) || f == Falha::Excecao)
        throw ErroHiro(QStringLiteral("Falha simulada em %1").arg(funcao).toStdString());
    return f == Falha::Retorno;
}

void ServidorHiro::semComunicacao(const char* funcao) const
{
    if (c_.resultadoConexao() == 0)
        throw ErroHiro(QStringLiteral("Sem comunicação com o concentrador (%1)").arg(QLatin1String(funcao)).toStdString());
}

int32_t ServidorHiro::proximo(std::deque<int32_t>& fila, int32_t padrao)
{
    if (fila.empty())
        return padrao;
    const int32_t r = fila.front();
    fila.pop_front();
    return r;
}

// Only raising matters here; a Retorno failure still makes the client. 'vivos' counts the live
// objects before this one.
HiroObjeto ServidorHiro::criar()
{
    falhar(QStringLiteral("ComunicacaoDelphi"));
    const qsizetype vivos = qsizetype(objetos_.size());
    Objeto o{Tipo::Cliente};
    const HiroObjeto h = novo(o);
    c_.registrar(QStringLiteral("ComunicacaoDelphi"), {{"cliente", h}, {"vivos", int(vivos)}});
    return h;
}

// Neither counted by falhar nor journalled.
void ServidorHiro::liberar(HiroObjeto h)
{
    if (objetos_.erase(h) == 0)
        throw ErroHiro(QStringLiteral("Objeto %1 inexistente ou já liberado").arg(h).toStdString());
}

// A Retorno failure or a zero connection result answers SemResposta instead of raising. Otherwise
// it answers the scenario's next code, or Comunicando once that queue is empty.
int32_t ServidorHiro::testarComunicacao(HiroObjeto cliente)
{
    objeto(cliente, Tipo::Cliente);
    int32_t r = SemResposta;
    if (!falhar(QStringLiteral("TestarComunicacao")) && c_.resultadoConexao() != 0)
        r = proximo(testes_, Comunicando);
    c_.registrar(QStringLiteral("TestarComunicacao"), {{"cliente", cliente}, {"resultado", r}});
    return r;
}

// Takes only -1 and 0, the two values of an OLE boolean.
void ServidorHiro::commTimeout(HiroObjeto cliente, int16_t valor)
{
    objeto(cliente, Tipo::Cliente);
    if (valor != -1 && valor != 0)
        throw ErroHiro(QStringLiteral("PAF_ECF_COMMtimeout: %1 não é um booleano").arg(valor).toStdString());
    c_.registrar(QStringLiteral("PAF_ECF_COMMtimeout"), {{"cliente", cliente}, {"valor", int(valor)}});
}

int32_t ServidorHiro::setRelogio(HiroObjeto cliente, const QString& dataEHora)
{
    objeto(cliente, Tipo::Cliente);
    // The call is counted before the communication check, so a call made without communication
    // still uses up a falhaNaChamada number.
    const bool falha = falhar(QStringLiteral("SetRelogioConcentrador"));
    semComunicacao("SetRelogioConcentrador");
    static const QRegularExpression doze(QStringLiteral("^\\d{12}$"));
    const QDateTime hora = QDateTime::fromString(QStringLiteral("20") + dataEHora, QStringLiteral("yyyyMMddHHmmss"));
    // A Retorno failure answers 0 without taking the queue entry.
    int32_t r = falha ? 0 : proximo(relogios_, Executado);
    // Twelve digits, read as yyMMddHHmmss after a "20" prefix. A bad argument answers Recusado
    // over any queued result, even after the queue entry was taken.
    if (!doze.match(dataEHora).hasMatch() || !hora.isValid())
        r = Recusado;
    // Only Executado moves the concentrator's clock; any other queued code leaves it alone.
    if (r == Executado)
        c_.acertarRelogio(hora);
    c_.registrar(QStringLiteral("SetRelogioConcentrador"),
                 {{"cliente", cliente}, {"dataEHora", dataEHora}, {"resultado", r}});
    return r;
}

int32_t ServidorHiro::setPreco(HiroObjeto cliente, int32_t numeroBico, int32_t nivel, const QString& valorBico)
{
    objeto(cliente, Tipo::Cliente);
    const QString funcao = nivel == 0 ? QStringLiteral("SetPrecoBico") : QStringLiteral("SetPrecoBicoNivel");
    const bool falha = falhar(funcao);
    semComunicacao(nivel == 0 ? "SetPrecoBico" : "SetPrecoBicoNivel");
    // Digits, with "." only between digits ("1.23450").
    static const QRegularExpression preco(QStringLiteral("^\\d+(\\.\\d+)*$"));
    const QString codigo = Concentrador::codigoBico(numeroBico);
    // The plain price and the level prices draw on separate queues.
    int32_t r = falha ? 0 : proximo(nivel == 0 ? precos_ : precosNivel_, Executado);
    if (numeroBico < 1 || numeroBico > 255 || !c_.bico(codigo) || nivel < 0 || nivel > 2
        || !preco.match(valorBico).hasMatch())
        r = Recusado;
    if (r == Executado) {
        // The dots are dropped and the digits are scaled by casasPreco. With the default 3,
        // "5.899" gives 5899 / 1000 = 5.899 and "1.23450" gives 123450 / 1000 = 123.45.
        const double digitos = QString(valorBico).remove(QLatin1Char('.')).toDouble();
        c_.definirPreco(codigo, nivel, digitos / std::pow(10.0, casasPreco_));
    }
    if (nivel == 0)
        c_.registrar(funcao, {{"cliente", cliente}, {"numeroBico", numeroBico}, {"valorBico", valorBico}, {"resultado", r}});
    else
        c_.registrar(funcao, {{"cliente", cliente}, {"numeroBico", numeroBico}, {"Nivel", nivel},
                              {"valorBico", valorBico}, {"resultado", r}});
    return r;
}

ServidorHiro::Objeto ServidorHiro::bicoDe(int32_t numero, const QString& encerranteFinal,
                                          const QString& encerranteInicial) const
{
    Objeto o{Tipo::Bico};
    o.numero = numero;
    o.encerranteFinal = encerranteFinal;
    o.encerranteInicial = encerranteInicial;
    return o;
}

// Queued totalizer texts come first, and a null one answers 0. The nozzle's own totalizer is read
// only once the queue is empty. A Retorno failure still takes a queue entry but answers 0. The
// nozzle object gets the same text as both final and initial totalizer.
HiroObjeto ServidorHiro::getEncerrantes(HiroObjeto cliente, int32_t numeroBico)
{
    objeto(cliente, Tipo::Cliente);
    const bool falha = falhar(QStringLiteral("GetEncerrantesBico"));
    semComunicacao("GetEncerrantesBico");
    std::optional<QString> texto;
    if (!encerrantes_.empty()) {
        texto = encerrantes_.front();
        encerrantes_.pop_front();
    } else if (const Bico* b = c_.bico(Concentrador::codigoBico(numeroBico)); b && numeroBico > 0) {
        texto = textoNumero(b->encerrante);
    }
    if (falha)
        texto.reset();
    c_.registrar(QStringLiteral("GetEncerrantesBico"),
                 {{"cliente", cliente}, {"numeroBico", numeroBico},
                  {"EncerranteFinal", texto ? QVariant(*texto) : QVariant(QStringLiteral("nenhum"))}});
    return texto ? novo(bicoDe(numeroBico, *texto, *texto)) : 0;
}

// Reads the first stored fueling without removing it, so repeated calls return the same fueling
// until confirmar. The scenario's per-fueling "hiro" object can override each field.
HiroObjeto ServidorHiro::getLeitura(HiroObjeto cliente)
{
    objeto(cliente, Tipo::Cliente);
    const bool falha = falhar(QStringLiteral("GetLeituraDeAbastecimento"));
    semComunicacao("GetLeituraDeAbastecimento");
    const std::optional<Abastecimento> a = falha ? std::nullopt : c_.proximo();
    if (!a) {
        c_.registrar(QStringLiteral("GetLeituraDeAbastecimento"), {{"cliente", cliente}, {"objeto", "nenhum"}});
        return 0;
    }
    const QJsonObject h = a->proprio.value("hiro").toObject();
    Objeto o{Tipo::Abastecimento};
    o.cliente = cliente;
    o.abastecimento = *a;
    const QString dataHora = h.value("dataHora").toString();
    // "falha" makes the date unreadable, so reading DataHora raises. "zero" gives 0.0. Otherwise
    // the scenario's text, or else the record's date and time, is parsed, and a text that does not
    // parse also gives 0.0.
    if (dataHora == QLatin1String("falha")) {
        o.dataHora.reset();
    } else if (dataHora == QLatin1String("zero")) {
        o.dataHora = 0.0;
    } else {
        const QDateTime dh = h.contains("dataHora")
                                 ? QDateTime::fromString(dataHora, QStringLiteral("dd/MM/yyyy HH:mm:ss"))
                                 : QDateTime::fromString(a->data + QLatin1Char(' ') + a->hora,
                                                         QStringLiteral("dd/MM/yyyy HH:mm"));
        o.dataHora = dh.isValid() ? DataOle::deDataHora(dh) : 0.0;
    }
    // Duration in seconds: "00:02:05" gives 125. An unparsable duration gives 0, and negative
    // values are clamped to 0.
    o.tempo = h.contains("tempo") ? h.value("tempo").toInt()
                                  : QTime(0, 0).secsTo(QTime::fromString(a->duracao, QStringLiteral("HH:mm:ss")));
    o.tempo = std::max(o.tempo, 0);
    o.registro = h.contains("registro") ? h.value("registro").toString() : QString::number(a->registro);
    o.temCartao = h.contains("semCartao") ? !h.value("semCartao").toBool() : !a->cartao.isEmpty();
    o.temBico = !h.value("semBico").toBool();
    // The nozzle code is hexadecimal: "0A" gives 10.
    o.numero = a->bico.toInt(nullptr, 16);
    o.encerranteFinal = h.contains("encerranteFinal") ? h.value("encerranteFinal").toString() : textoNumero(a->encerrante);
    // The initial totalizer is final minus litres: 1000.5 and 40 litres give "960,50".
    o.encerranteInicial = h.contains("encerranteInicial") ? h.value("encerranteInicial").toString()
                                                          : textoNumero(a->encerrante - a->litros);
    c_.registrar(QStringLiteral("GetLeituraDeAbastecimento"),
                 {{"cliente", cliente}, {"registro", o.registro}, {"numeroBico", o.numero}});
    return novo(o);
}

// Confirms only while the reading's fueling, matched by registro and nozzle, is still first in the
// store. A second confirmation of the same reading raises. A Retorno failure answers 0 before the
// communication check, unlike the other calls. The answer is a new handle holding a copy of the
// reading.
HiroObjeto ServidorHiro::confirmar(HiroObjeto cliente, HiroObjeto abastecimento)
{
    objeto(cliente, Tipo::Cliente);
    const Objeto o = objeto(abastecimento, Tipo::Abastecimento);
    if (falhar(QStringLiteral("SetConfirmacaoLeituraAbastecimento")))
        return 0;
    semComunicacao("SetConfirmacaoLeituraAbastecimento");
    const std::optional<Abastecimento> primeiro = c_.proximo();
    if (!primeiro || primeiro->registro != o.abastecimento.registro || primeiro->bico != o.abastecimento.bico)
        throw ErroHiro("Abastecimento já confirmado");
    c_.retirar();
    c_.registrar(QStringLiteral("SetConfirmacaoLeituraAbastecimento"),
                 {{"cliente", cliente}, {"leitura", o.cliente}, {"registro", o.registro}});
    return novo(o);
}

// A scenario list is indexed from position 1, and positions past its end answer 'L'. Otherwise the
// concentrator's state is mapped, and Livre, Pronto and Concluiu answer 'L'.
int32_t ServidorHiro::statusDe(int32_t posicao)
{
    if (!status_.isEmpty())
        return posicao <= status_.size() ? status_.at(posicao - 1) : 'L';
    switch (c_.estado(posicao)) {
    case EstadoPosicao::Abastecendo: return 'O';
    case EstadoPosicao::Falha: return 'D';
    case EstadoPosicao::Bloqueado: return 'E';
    case EstadoPosicao::Espera: return 'C';
    default: return 'L';
    }
}

// An out-of-range nozzle raises even when the scenario asks for a Retorno failure. That failure
// answers 0 only after the check.
HiroObjeto ServidorHiro::getStatus(HiroObjeto cliente, int32_t numeroBico)
{
    objeto(cliente, Tipo::Cliente);
    const bool falha = falhar(QStringLiteral("GetStatusBico"));
    semComunicacao("GetStatusBico");
    if (numeroBico < 1 || numeroBico > Concentrador::Posicoes)
        throw ErroHiro(QStringLiteral("Bico inválido: %1").arg(numeroBico).toStdString());
    if (falha)
        return 0;
    Objeto o = bicoDe(numeroBico, {}, {});
    o.status = statusDe(numeroBico);
    c_.registrar(QStringLiteral("GetStatusBico"), {{"cliente", cliente}, {"numeroBico", numeroBico}, {"Status", o.status}});
    return novo(o);
}

namespace {
[[noreturn]] void membroDesconhecido(const QString& membro)
{
    throw ErroHiro(QStringLiteral("Membro desconhecido: %1").arg(membro).toStdString());
}
}

// falhar counts under the member's name, so a scenario fails a property read the same way as a
// call. Tempo needs a reading, while Numero and Status need a nozzle.
int32_t ServidorHiro::lerInteiro(HiroObjeto h, const QString& membro)
{
    falhar(membro);
    if (membro == QLatin1String("Tempo"))
        return objeto(h, Tipo::Abastecimento).tempo;
    if (membro == QLatin1String("Numero"))
        return objeto(h, Tipo::Bico).numero;
    if (membro == QLatin1String("Status"))
        return objeto(h, Tipo::Bico).status;
    membroDesconhecido(membro);
}

// The handle must be a reading before the member name is checked, so an unknown member on a nozzle
// handle raises a type error.
double ServidorHiro::lerReal(HiroObjeto h, const QString& membro)
{
    falhar(membro);
    const Objeto& o = objeto(h, Tipo::Abastecimento);
    if (membro == QLatin1String("ValorTotal"))
        return o.abastecimento.valor;
    if (membro == QLatin1String("Litros"))
        return o.abastecimento.litros;
    if (membro == QLatin1String("PrecoUnitario"))
        return o.abastecimento.precoUnitario;
    // Stays unreadable until gravarReal writes a value.
    if (membro == QLatin1String("DataHora")) {
        if (!o.dataHora)
            throw ErroHiro("Data e hora do abastecimento ilegíveis");
        return *o.dataHora;
    }
    membroDesconhecido(membro);
}

QString ServidorHiro::lerTexto(HiroObjeto h, const QString& membro)
{
    falhar(membro);
    if (membro == QLatin1String("Registro"))
        return objeto(h, Tipo::Abastecimento).registro;
    if (membro == QLatin1String("TextoCompleto"))
        return objeto(h, Tipo::Abastecimento).abastecimento.textoBruto;
    // The totalizer members are read from nozzle handles, not from readings.
    if (membro == QLatin1String("EncerranteFinal"))
        return objeto(h, Tipo::Bico).encerranteFinal;
    if (membro == QLatin1String("EncerranteInicial"))
        return objeto(h, Tipo::Bico).encerranteInicial;
    if (membro == QLatin1String("CodigoCartao"))
        return objeto(h, Tipo::Cartao).codigo;
    membroDesconhecido(membro);
}

// Each read of Bico or Cartao makes a new handle, so two reads give two objects. It answers 0 when
// the reading carries no nozzle or no card.
HiroObjeto ServidorHiro::lerObjeto(HiroObjeto h, const QString& membro)
{
    falhar(membro);
    const Objeto o = objeto(h, Tipo::Abastecimento);
    if (membro == QLatin1String("Bico"))
        return o.temBico ? novo(bicoDe(o.numero, o.encerranteFinal, o.encerranteInicial)) : 0;
    if (membro == QLatin1String("Cartao")) {
        if (!o.temCartao)
            return 0;
        Objeto c{Tipo::Cartao};
        c.codigo = o.abastecimento.cartao;
        return novo(c);
    }
    membroDesconhecido(membro);
}

// Only DataHora can be written. This makes an unreadable date readable again, and the journal
// shows the value as a date and time.
void ServidorHiro::gravarReal(HiroObjeto h, const QString& membro, double valor)
{
    falhar(membro);
    Objeto& o = objeto(h, Tipo::Abastecimento);
    if (membro != QLatin1String("DataHora"))
        membroDesconhecido(membro);
    o.dataHora = valor;
    c_.registrar(QStringLiteral("DataHora"),
                 {{"registro", o.registro},
                  {"valor", DataOle::paraDataHora(valor).toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"))}});
}

}  // namespace simulador
