#pragma once
// A file this process cannot read, also when the tests run as root: the mode goes to
// 000 and, for root, the capabilities that pass over file modes leave the effective
// set of this thread until the object goes.
#include <QFile>
#include <QString>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

class ArquivoIlegivel {
public:
    explicit ArquivoIlegivel(const QString& caminho) : caminho_(caminho)
    {
        ::chmod(QFile::encodeName(caminho_).constData(), 0);
        if (::geteuid() == 0 && capacidades(false))
            restaurar_ = true;
    }
    ~ArquivoIlegivel()
    {
        if (restaurar_)
            capacidades(true);
        ::chmod(QFile::encodeName(caminho_).constData(), 0644);
    }
    ArquivoIlegivel(const ArquivoIlegivel&) = delete;
    ArquivoIlegivel& operator=(const ArquivoIlegivel&) = delete;

private:
    static bool capacidades(bool ligar)
    {
        __user_cap_header_struct cab{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct dados[2]{};
        if (::syscall(SYS_capget, &cab, dados) != 0)
            return false;
        const __u32 bits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
        dados[0].effective = ligar ? (dados[0].effective | (dados[0].permitted & bits)) : (dados[0].effective & ~bits);
        return ::syscall(SYS_capset, &cab, dados) == 0;
    }

    QString caminho_;
    bool restaurar_ = false;
};
