#pragma once
#include <QList>
#include <QString>

#include <compare>

// A dotted version text ("1.0.10.0") read part by part as whole numbers. Parts compare
// left to right, a missing part counting 0, so 1.0.10.0 is older than 1.1.0.0 and
// 9.9.9 older than 10.0.0.0. A text with a part that is not a whole number of 32 bits
// ("1.0.a.1", "1..2", "", "1.99999999999") reads as 0, older than every real version.
class NumeroVersao {
public:
    NumeroVersao() = default;
    explicit NumeroVersao(const QString& texto);

    std::strong_ordering operator<=>(const NumeroVersao& outra) const;
    bool operator==(const NumeroVersao& outra) const { return (*this <=> outra) == 0; }

private:
    QList<quint32> partes_;
};
