#!/usr/bin/perl
# Reads a catalogue (.po or .pot) for the catalogue test.
#   pofile.pl ids FILE     prints each text (msgid) on a line of its own, its
#                          line breaks and tabs written as \n and \t
#   pofile.pl shape FILE   prints each translation that changes the shape of
#                          its text, and fails when there is one (the help's
#                          texts, from cli/usage.cpp, may take other lines)
use strict;
use warnings;

my ($mode, $file) = @ARGV;
die "usage: pofile.pl ids|shape FILE\n" unless defined $file && $mode =~ /^(ids|shape)$/;

sub field {
    my ($name, $entry) = @_;
    $entry =~ /^\Q$name\E ((?:"(?:[^"\\]|\\.)*"\n?)+)/m or return undef;
    my $text = join "", $1 =~ /"((?:[^"\\]|\\.)*)"/g;
    $text =~ s/\\(.)/$1 eq "n" ? "\n" : $1 eq "t" ? "\t" : $1/ge;
    return $text;
}

sub shown { my $t = shift; $t =~ s/\n/\\n/g; $t =~ s/\t/\\t/g; return $t }
sub accelerator { return $_[0] =~ /\t(.*)$/s ? "$1" : "" }
sub formats { return join ",", $_[0] =~ /%[-+ #0-9.]*[a-zA-Z%]/g }
sub count { my ($text, $char) = @_; return scalar(() = $text =~ /\Q$char\E/g) }

local $/ = "";
open my $in, "<:encoding(UTF-8)", $file or die "$file: $!\n";
binmode STDOUT, ":encoding(UTF-8)";
my $bad = 0;
while (my $entry = <$in>) {
    $entry =~ s/^#~.*\n//mg; # obsolete entries
    my $id = field("msgid", $entry);
    next if !defined $id || $id eq "";
    if ($mode eq "ids") {
        print shown($id), "\n";
        next;
    }
    my $str = field("msgstr", $entry) // "";
    next if $str eq "";
    my @why;
    # The command line's help is laid out in columns within 80 of them,
    # which each language fills in its own lines; every other text keeps
    # its line breaks.
    my @places = $entry =~ /^#: (.*)$/mg;
    my @refs = map { split ' ' } @places;
    my $layout = @refs && !grep { !m{^cli/usage\.cpp:} } @refs;
    push @why, "line breaks" if !$layout && count($id, "\n") != count($str, "\n");
    push @why, "blanks at the start" if ($id =~ /^(\s*)/)[0] ne ($str =~ /^(\s*)/)[0];
    push @why, "blanks at the end" if ($id =~ /(\s*)$/)[0] ne ($str =~ /(\s*)$/)[0];
    push @why, "accelerator" if accelerator($id) ne accelerator($str);
    push @why, "mnemonic" if count($id, "&") != count($str, "&");
    push @why, "format" if formats($id) ne formats($str);
    next unless @why;
    print '"', shown($id), '": ', join(", ", @why), "\n";
    $bad = 1;
}
exit $bad;
