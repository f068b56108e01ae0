#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

namespace velna::data {

// One ":NAME" found in a statement text.
struct ParamOccurrence {
    qsizetype offset = 0;  // position of the colon
    qsizetype length = 0;  // colon included
    int index = 0;         // index into SqlParamScan::names
};

// The named parameters of a statement text, in order of first appearance.
// A name that occurs several times is one parameter; names compare without
// regard to case and keep the spelling of their first occurrence.
struct SqlParamScan {
    QStringList names;
    std::vector<ParamOccurrence> occurrences;
};

// Finds the ":NAME" parameters of a statement. Text inside /* */ and -- comments,
// string literals, quoted identifiers and dollar-quoted bodies is skipped, and so
// are "::" casts and ":=" assignments.
SqlParamScan scanParams(QStringView sql);

// The statement with each parameter occurrence replaced by placeholder(index),
// index counted from 1 in order of first appearance.
template <typename Placeholder>
QString rewriteParams(QStringView sql, const SqlParamScan& scan, Placeholder placeholder) {
    QString out;
    out.reserve(sql.size() + 16);
    qsizetype pos = 0;
    for (const ParamOccurrence& occ : scan.occurrences) {
        out += sql.mid(pos, occ.offset - pos);
        out += placeholder(occ.index + 1);
        pos = occ.offset + occ.length;
    }
    out += sql.mid(pos);
    return out;
}

}  // namespace velna::data
