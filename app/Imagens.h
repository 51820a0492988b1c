#pragma once

// Registers the pictures of the windows (":/imagens/...") once; the resource lives in
// a static library, so nothing registers it automatically.
void iniciarImagens();

#include <QIcon>

// The button image list of the main window: 0 "Configurar", 1 "Salvar", 2 "Iniciar", 3 "Parar".
QIcon imagemBotao(int indice);
// The tab image list: 0 "Status", 1 "Configuração", 2 "Log".
QIcon imagemAba(int indice);
