#!/usr/bin/env python3
# Writes the odd main_ui.xml files that the menu tests read into the folder
# given as the only argument, and manifest.txt listing them. "missing.xml"
# is named in the manifest but never written.
import os
import sys

out = sys.argv[1]
os.makedirs(out, exist_ok=True)

files = {
    # An action element left open.
    'not_well_formed.xml':
        '<ui><actions><action id="a" slot="s"></actions><menubar/></ui>',
    # Two actions elements, one of them deep inside a wrapper.
    'two_actions.xml':
        '<ui><actions/><wrap><actions/></wrap><menubar/></ui>',
    'no_menubar.xml':
        '<ui><actions><action id="a" slot="s"/></actions></ui>',
    # Actions and menus at any depth below their elements; a menu inside a
    # menu is a menu of the bar of its own, after the outer one; a menu whose
    # cond is false is left out; unknown children of a menu are ignored.
    'nested_menu.xml':
        '<ui><wrap><actions><group><action id="a" slot="sa"/></group>'
        '<action id="b" slot="sb" target="qApp" checkable="true"/>'
        '<action id="c" slot="sc" checkable="yes"/></actions></wrap>'
        '<menubar><menu id="outer"><item action="a"/>'
        '<menu id="inner"><item action="b"/></menu><note/><item action="c"/></menu>'
        '<group><menu id="hidden" cond="!win"><item action="a"/></menu>'
        '<menu id="last"><separator cond="mdi"/><item action="c"/></menu></group>'
        '</menubar></ui>',
    # The later action of an id replaces the earlier one.
    'duplicate_id.xml':
        '<ui><actions><action id="dup" slot="first"/><action id="dup" slot="second"/>'
        '</actions><menubar><menu id="m"><item action="dup"/></menu></menubar></ui>',
    # The item of an action whose cond is false adds nothing; the rest stay.
    'false_cond_item.xml':
        '<ui><actions><action id="hidden" slot="s1" cond="win &amp; !mdi"/>'
        '<action id="shown" slot="s2" cond="win &amp;&amp; (mdi || x)"/></actions>'
        '<menubar><menu id="m"><item action="hidden"/><separator/><item action="shown"/>'
        '<item action="unknown"/></menu></menubar></ui>',
    # A shortcut that names no key is left empty; a good one is kept.
    'bad_shortcut.xml':
        '<ui><actions><action id="bad" slot="s1" shortcut="Ctrl+Nothing"/>'
        '<action id="good" slot="s2" shortcut="Ctrl+Shift+Q"/></actions>'
        '<menubar/></ui>',
    # Nesting far deeper than any menu file needs.
    'deep_nesting.xml':
        '<ui><actions/><menubar/>' + '<x>' * 100000 + '</x>' * 100000 + '</ui>',
    # An entity that expands into a very long text.
    'entity_expansion.xml':
        '<!DOCTYPE ui [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">'
        '<!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;"><!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;">'
        '<!ENTITY e "&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;"><!ENTITY f "&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;">'
        '<!ENTITY g "&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;">]>'
        '<ui><actions><action id="&g;" slot="s"/></actions><menubar/></ui>',
    'empty.xml': '',
}

for name, text in files.items():
    with open(os.path.join(out, name), 'w', encoding='utf-8') as f:
        f.write(text)
with open(os.path.join(out, 'manifest.txt'), 'w') as f:
    f.write('\n'.join(sorted(list(files) + ['missing.xml'])) + '\n')
