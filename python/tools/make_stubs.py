"""Writes corvane's type stubs: the template with one attribute per parameter of the effect, as
the built module names them. Usage: make_stubs.py TEMPLATE OUTPUT"""

import sys

from corvane import _corvane


def parameter_attributes() -> str:
    lines = []
    for symbol, parameter in _corvane.Effect.parameters.items():
        value_type = "int" if parameter.integer else "float"
        names = [symbol] if parameter.alias == symbol else [symbol, parameter.alias]
        for name in names:
            lines += [
                "    @property",
                f"    def {name}(self) -> {value_type}: ...",
                f"    @{name}.setter",
                f"    def {name}(self, value: ParameterValue) -> None: ...",
            ]
    return "\n".join(lines)


def main() -> None:
    template, output = sys.argv[1:3]
    with open(template, encoding="utf-8") as source:
        text = source.read().replace("@PARAMETER_ATTRIBUTES@", parameter_attributes())
    with open(output, "w", encoding="utf-8") as target:
        target.write(text)


if __name__ == "__main__":
    main()
