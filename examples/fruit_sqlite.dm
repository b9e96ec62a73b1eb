/* The fruit survey read from a SQLite file instead of CSV. Run it with the
   file assigned as the library EX:
     dualmap --lib ex=examples.sqlite fruit_sqlite.dm
   (examples.sqlite also holds the tables pets and smoking). */
dualmap data=ex.fruit n=2;
  tables region, fruit;
run;
