// Console key facilities on POSIX terminals.
