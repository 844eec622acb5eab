#!/usr/bin/perl
# Rewrites C++ sources so that xgettext sees their texts: wxS("...") becomes
# "..." and a wide literal L"..." a plain one. Comments, character literals
# and the insides of literals are left alone; no line moves.
use strict;
use warnings;

local $/;
while (my $text = <>) {
    $text =~ s{
        ( //[^\n]*                          # a line comment
        | /\*.*?\*/                         # a block comment
        | '(?:[^'\\\n]|\\.)*'               # a character literal
        | "(?:[^"\\\n]|\\.)*" )             # a plain literal
      | \bwxS\(\s*((?:L?"(?:[^"\\\n]|\\.)*"\s*)+)\)   # wxS(literals)
      | \bL(?=")                            # the prefix of a wide literal
    }{
        defined $1 ? $1 : defined $2 ? ($2 =~ s/\bL(?=")//gr) : ''
    }gsex;
    print $text;
}
