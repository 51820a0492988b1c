#pragma once
#include <QChar>
#include <QImage>
#include <QString>
#include <QStringList>

class QAbstractButton;
class QObject;
class QWidget;

// Kind of message of the message dialog: which picture it shows.
enum TipoMensagem { MessageAviso, MessageAtencao, MessagePergunta, MessageConfirma, MessageError };

// The system's small stateless routines, all static.
class TUtil {
public:
    // The settings cipher: Action "C" enciphers, "D" deciphers (raises Erro on a text
    // that is not hexadecimal where a pair is read); any other Action, or an empty
    // Src, gives an empty text.
    static QString Crypt(const QString& Action, const QString& Src);
    // Enciphering with a given start offset (0..255): the seam behind Crypt "C".
    static QString CryptComDeslocamento(const QString& Src, int Offset);

    // The message dialog, modal, main thread only. Returns the 0-based index of the
    // button pressed, or 99 when the dialog was closed otherwise. Without a display the
    // message goes to standard output and the safe default is returned at once: the
    // last caption (callers put the affirmative one first), 99 with no captions.
    static int ShowMessage(const QString& Mensagem, const QString& Titulo, const QStringList& Botoes,
                           TipoMensagem TipoMess);
    // The click handler shared by the dialog's buttons.
    static void DoButtonClick(QAbstractButton* Sender);

    // Space - length copies of Caracter before (Esquerda) or after (Direita) value;
    // a longer value is returned unchanged, never cut.
    static QString AjustaEsquerda(const QString& value, int Space, QChar Caracter);
    static QString AjustaDireita(const QString& value, int Space, QChar Caracter);
    // Key filter of numeric fields: anything but a digit or backspace becomes code 0.
    static void ApenasNumeros(QObject* Sender, QChar& Key);
    // Empties every edit-type control of the form.
    static void LimparCampos(QWidget* Form);
    // Accented letters to plain ones; with aLimExt also drops the symbol set.
    static QString TrocaCaracterEspecial(const QString& aTexto, bool aLimExt);
    // "MARIA DA SILVA" -> "Maria da Silva".
    static QString PrimeiraUp(const QString& sNome);
    // A picture as MIME Base64 (76-character lines, CR LF) of its BMP form, and back
    // (raises Erro when the bytes are no picture).
    static QString Base64FromBitmap(const QImage& Bitmap);
    static QImage BitmapFromBase64(const QString& base64);
    // The computer's network name (the station name of the version check).
    static QString NomePC();
    // Rounded corners (radius 10) and a 5-px text margin for edits.
    static void ArredondaComponentes(QWidget* Control);
};
