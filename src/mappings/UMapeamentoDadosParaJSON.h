#pragma once

#include "mappings/UDeDadosParaJSON.h"

#include <memory>
#include <vector>

// A mapping table: entries in the order they were added, unsorted, duplicates kept.
// The key of an entry is its NomeColunaDataSet. The list owns its entries by value,
// so freeing a list frees every entry with it.
using TListaMapeamento = std::vector<TDeDadosParaJSON>;

// The eight tables, in the order they are built. Empty (null) until the tables are
// built and again after they are freed; read-only in between, so readers on any
// thread need no lock.
extern std::unique_ptr<const TListaMapeamento> MapeamentoEscalaAbate;
extern std::unique_ptr<const TListaMapeamento> MapeamentoNotaFiscalProdutor;
extern std::unique_ptr<const TListaMapeamento> MapeamentoDadosAbate;
extern std::unique_ptr<const TListaMapeamento> MapeamentoCarcacaLote;
extern std::unique_ptr<const TListaMapeamento> MapeamentoCarcacaPeso;
extern std::unique_ptr<const TListaMapeamento> MapeamentoCarcacaSemPeso;
extern std::unique_ptr<const TListaMapeamento> MapeamentoNotasFornecedor;
extern std::unique_ptr<const TListaMapeamento> MapeamentoLadoCarcaca;

// Builds the eight tables; a second call while they exist changes nothing.
//
// The library's load hook calls this before the library start, and
// FinalizaMapeamentoDadosParaJSON() at unload after the library end. The tables are
// deliberately not built by a static initializer of this file: the unit lives in a
// static library, where the linker drops an object file nobody references together
// with its initializer, and static initializers of different files run in no
// defined order, while the load sequence needs these tables before anything else
// of the library starts.
void InicializaMapeamentoDadosParaJSON();

// Frees the eight tables and their entries and empties the variables; does nothing
// when they are not built. Should it never be called, each variable still frees its
// table when the process ends.
void FinalizaMapeamentoDadosParaJSON();
