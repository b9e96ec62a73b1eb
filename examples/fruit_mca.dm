/* Multiple analysis: the Burt table of three variables, age supplementary. */
dualmap data=fruit mca;
  tables region fruit age;
  supplementary age;
run;
