"""The type stubs shipped with the package describe what the compiled module has."""

import ast
from pathlib import Path

import corvane
from corvane import _corvane


def stub_classes() -> dict[str, set[str]]:
    tree = ast.parse((Path(_corvane.__file__).parent / "_corvane.pyi").read_text())
    return {
        node.name: {
            item.target.id if isinstance(item, ast.AnnAssign) else item.name
            for item in node.body
            if isinstance(item, (ast.FunctionDef, ast.AnnAssign))
        }
        for node in tree.body
        if isinstance(node, ast.ClassDef)
    }


def public_names(cls) -> set[str]:
    return {name for name in dir(cls) if not name.startswith("_")}


def test_the_stubs_name_every_public_attribute_of_the_classes():
    stubs = stub_classes()
    for cls in (corvane.Effect, corvane.Parameter, corvane.TunedSlot):
        assert public_names(cls) <= stubs[cls.__name__], cls.__name__


def test_every_parameter_symbol_and_alias_is_an_attribute_in_the_stubs():
    effect_stub = stub_classes()["Effect"]
    for symbol, parameter in corvane.Effect.parameters.items():
        assert {symbol, parameter.alias} <= effect_stub
