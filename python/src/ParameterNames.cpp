/*
 * Pairs each parameter with its symbol and an identifier form of its option spelling, and finds
 * parameters by either name.
 */
#include "ParameterNames.h"

#include <algorithm>

std::vector<NamedParameter> NameParameters(const std::vector<ParameterOption>& parameters) {
    std::vector<NamedParameter> named;
    named.reserve(parameters.size());
    for (const ParameterOption& parameter : parameters) {
        // A Python keyword cannot contain a hyphen, so "a-b" becomes "a_b".
        std::string alias = parameter.spelling;
        std::replace(alias.begin(), alias.end(), '-', '_');
        named.push_back({parameter, parameter.symbol, alias});
    }
    return named;
}

// The result points into the vector and is valid only as long as its elements stay put. The first
// match wins.
const NamedParameter* FindNamed(const std::vector<NamedParameter>& parameters,
                                const std::string& name) {
    for (const NamedParameter& parameter : parameters)
        if (parameter.symbol == name || parameter.alias == name) return &parameter;
    return nullptr;
}

std::string SymbolList(const std::vector<NamedParameter>& parameters) {
    std::string list;
    for (const NamedParameter& parameter : parameters)
        list += (list.empty() ? "" : ", ") + parameter.symbol;
    return list;
}
