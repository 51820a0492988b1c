#include "update/udmAtualiza.h"

TdmAtualiza::TdmAtualiza(QObject* parent) : QObject(parent) {}

TdmAtualiza::~TdmAtualiza() = default;
