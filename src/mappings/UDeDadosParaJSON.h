#pragma once

#include <QString>

#include <cstdint>

// JSON type of a field of the traceability service. The ordinals are part of the
// contract with that service's integration, so they are fixed explicitly.
enum class TJSONTipoCampo : std::uint8_t {
    tpString = 0,
    tpNumeric = 1,
    tpInteger = 2,
    tpBoolean = 3,
    tpDate = 4,
    tpDateTime = 5,
    tpMoney = 6,
};

// One pairing of a data-set column with a field of the traceability service's JSON.
// A column name of a single blank (" ") marks a JSON field that no column feeds.
class TDeDadosParaJSON {
  public:
    TDeDadosParaJSON(QString ANomeColunaDataSet, QString ANomeColunaAPI,
                     TJSONTipoCampo ATipoDoCampoJSon);

    const QString& NomeColunaDataSet() const { return FNomeColunaDataSet; }
    void SetNomeColunaDataSet(const QString& value) { FNomeColunaDataSet = value; }

    const QString& NomeColunaAPI() const { return FNomeColunaAPI; }
    void SetNomeColunaAPI(const QString& value) { FNomeColunaAPI = value; }

    TJSONTipoCampo TipoDoCampoJSON() const { return FTipoDoCampoJSON; }
    void SetTipoDoCampoJSON(TJSONTipoCampo value) { FTipoDoCampoJSON = value; }

  private:
    QString FNomeColunaDataSet;
    QString FNomeColunaAPI;
    TJSONTipoCampo FTipoDoCampoJSON;
};
