/*
 * Builds a pairing from strings taken by value and moved into the fields, so temporaries are not
 * copied.
 */
#include "mappings/UDeDadosParaJSON.h"

#include <utility>

TDeDadosParaJSON::TDeDadosParaJSON(QString ANomeColunaDataSet, QString ANomeColunaAPI,
                                   TJSONTipoCampo ATipoDoCampoJSon)
    : FNomeColunaDataSet(std::move(ANomeColunaDataSet)),
      FNomeColunaAPI(std::move(ANomeColunaAPI)),
      FTipoDoCampoJSON(ATipoDoCampoJSon) {}
