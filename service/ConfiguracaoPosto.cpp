/*
 * Reads and writes the station settings in section POSTO of ConfigGeral.ini, names the vendor
 * indices, and keeps a deciphered settings file until its size or times change. ler still fills
 * every field when the file cannot be read, and gravar writes the flags back as "S" or "N".
 */
#include "service/ConfiguracaoPosto.h"

#include "base/ArquivoIni.h"
#include "base/MotivoFalha.h"
#include "base/PastaPosto.h"

#include <QDateTime>
#include <QFileInfo>
#include <QStringList>

namespace {

const QString Secao = QStringLiteral("POSTO");

QString arquivo()
{
    return PastaPosto::arquivo(QStringLiteral("ConfigGeral.ini"));
}

QString sn(bool v)
{
    return v ? QStringLiteral("S") : QStringLiteral("N");
}

}

ConfiguracaoPosto ConfiguracaoPosto::ler(MotivoFalha& motivo)
{
    const ArquivoIni ini(arquivo());
    // The cause is only reported; the reads below still run.
    if (const QString linha = MotivoFalha::ilegivel(ini); !linha.isEmpty())
        motivo.falhou(linha);
    ConfiguracaoPosto c;
    c.concentrador = ini.lerInteiro(Secao, QStringLiteral("CONCENTRADOR"), 0);
    c.comunicacao = ini.lerInteiro(Secao, QStringLiteral("COMUNICACAO"), 0);
    c.portaCom = ini.lerTexto(Secao, QStringLiteral("PORTACOM"));
    c.ip = ini.lerTexto(Secao, QStringLiteral("IP"));
    c.usb = ini.lerTexto(Secao, QStringLiteral("USB"));
    c.decimal = ini.lerInteiro(Secao, QStringLiteral("DECIMAL"), 3);
    // Only an exact "S" sets a flag, so "s" or a missing key reads false.
    c.identFid = ini.lerTexto(Secao, QStringLiteral("IDENTFID"), QStringLiteral("N")) == QLatin1String("S");
    c.autoInicia = ini.lerTexto(Secao, QStringLiteral("AUTOINICIA"), QStringLiteral("N")) == QLatin1String("S");
    return c;
}

void ConfiguracaoPosto::gravar() const
{
    ArquivoIni ini(arquivo());
    ini.gravarInteiro(Secao, QStringLiteral("CONCENTRADOR"), concentrador);
    ini.gravarInteiro(Secao, QStringLiteral("COMUNICACAO"), comunicacao);
    ini.gravarTexto(Secao, QStringLiteral("PORTACOM"), portaCom);
    ini.gravarTexto(Secao, QStringLiteral("IP"), ip);
    ini.gravarTexto(Secao, QStringLiteral("USB"), usb);
    ini.gravarInteiro(Secao, QStringLiteral("DECIMAL"), decimal);
    ini.gravarTexto(Secao, QStringLiteral("IDENTFID"), sn(identFid));
    ini.gravarTexto(Secao, QStringLiteral("AUTOINICIA"), sn(autoInicia));
}

QString nomeConcentrador(int indice)
{
    static const QStringList nomes{"COMPANYTEC", "EZTECH", "VWTECH", "HIRO", "VLTECH"};
    // Indices like -1 or 5 give an empty name, which concentrador() turns into -1.
    return indice >= 0 && indice < nomes.size() ? nomes.at(indice) : QString();
}

DadosLembrados::Marca DadosLembrados::marcaDe(const QString& caminho)
{
    const QFileInfo f(caminho);
    if (!f.exists())
        return {};
    // A change in size, modification time or metadata time makes the mark differ. A missing file
    // gives the default mark.
    return {true, f.size(), f.lastModified().toMSecsSinceEpoch(), f.metadataChangeTime().toMSecsSinceEpoch()};
}

const DadosConexao& DadosLembrados::ler(const QString& caminho, const Leitura& leitura)
{
    const Marca agora = marcaDe(caminho);
    // The mark is taken before leitura runs, so a file changed during the read is read again at
    // the next call.
    if (dados_ && agora == marca_)
        return *dados_;
    // If leitura throws, dados_ stays empty and marca_ keeps its old value, so the next call reads
    // again.
    dados_.reset();
    dados_ = leitura();
    marca_ = agora;
    return *dados_;
}
